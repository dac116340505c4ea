/*
 * Implements the scripted socket. Send records each datagram with the virtual time, then queues
 * whatever the responder returns. WaitReadable consumes a queued marker, or reports a datagram
 * ready, or else advances the clock by its whole time-out. Receive takes the front datagram, or
 * else the flood datagram. Tests read the counters and record vectors directly after a run.
 */
#include "testkit/fake_udp_socket.h"

#include <algorithm>

namespace tarnlink::testing {

FakeUdpSocket::FakeUdpSocket(VirtualClock* clock) : clock_(clock) {}

FakeUdpSocket::FakeUdpSocket(SwitchedMedia& media, VirtualClock* clock)
    : clock_(clock), install_(&media, nullptr, this, clock) {}

void FakeUdpSocket::AnswerSync() {
  SetResponder([](const Bytes& datagram) {
    if (datagram == Bytes{0x00, 0x01, 0x01}) return std::vector<Bytes>{{0x00, 0x01, 0x01}};
    return std::vector<Bytes>{};
  });
}

bool FakeUdpSocket::StartLayer() {
  if (failStart) return false;
  ++starts;
  return true;
}

// Parsing goes to a system socket object, so addresses are read the real way.
uint32_t FakeUdpSocket::ParseDotted(const std::string& text) { return system_->ParseDotted(text); }

uint32_t FakeUdpSocket::LookupHost(const std::string& name) {
  lookups.push_back(name);
  const auto it = hosts_.find(name);
  return it == hosts_.end() ? kNoAddress : it->second;
}

bool FakeUdpSocket::Create() {
  if (failCreate) return false;
  ++creates;
  open_ = true;
  return true;
}

bool FakeUdpSocket::Connect(uint32_t address, uint16_t port) {
  connectedAddress = address;
  connectedPort = port;
  return !failConnect;
}

int FakeUdpSocket::Send(const uint8_t* bytes, size_t length) {
  Bytes datagram(bytes, bytes + length);
  sent.push_back({datagram, clock_ ? clock_->Now() : 0});
  // A failed send is still recorded, but the responder is not asked.
  if (failSend) return -1;
  if (responder_) {
    for (auto& answer : responder_(datagram)) Queue(std::move(answer));
  }
  return static_cast<int>(length);
}

int FakeUdpSocket::WaitReadable(long seconds, long microseconds) {
  waits.push_back({seconds, microseconds, clock_ ? clock_->Now() : 0});
  if (failWait) return -1;
  // Refill keeps being asked until something is queued or it reports nothing more.
  while (inbox_.empty() && Refill()) {
  }
  if (!inbox_.empty() && inbox_.front().kind != Arrival::kDatagram) {
    const auto kind = inbox_.front().kind;
    inbox_.pop_front();
    // A silent-wait marker falls through to the clock advance and returns 0; a failed-wait marker
    // returns -1 without advancing.
    if (kind == Arrival::kFailedWait) return -1;
  } else if (!inbox_.empty() || !flood_.empty()) {
    return 1;
  }
  // The time-out in milliseconds: 2 s with 500000 µs advances the clock by 2500 ms.
  if (clock_) clock_->Advance(static_cast<uint32_t>(seconds * 1000 + microseconds / 1000));
  return 0;
}

int FakeUdpSocket::Receive(uint8_t* buffer, size_t capacity) {
  Bytes datagram = flood_;
  if (!inbox_.empty() && inbox_.front().kind == Arrival::kDatagram) {
    datagram = std::move(inbox_.front().datagram);
    inbox_.pop_front();
  }
  // The queued datagram has already been removed, so one too large for the buffer is lost, while a
  // flood datagram stays.
  if (datagram.size() > capacity) return -1;
  std::copy(datagram.begin(), datagram.end(), buffer);
  return static_cast<int>(datagram.size());
}

void FakeUdpSocket::Close() {
  ++closes;
  open_ = false;
}

}  // namespace tarnlink::testing
