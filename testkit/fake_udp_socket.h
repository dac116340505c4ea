#pragma once
// A socket layer that never touches the network, for the network channel's waits and failure
// paths. Datagrams are scripted (queued up front, or produced by a responder for each datagram
// sent); waits with nothing to receive advance the virtual clock by their whole time-out.
// Everything the channel does is recorded. A subclass may feed the queue from a script of its own
// (Refill), as the fuzz harnesses do.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/udp_socket.h"
#include "testkit/switched_media.h"
#include "testkit/virtual_clock.h"

namespace tarnlink::testing {

using Bytes = std::vector<uint8_t>;

class FakeUdpSocket : public UdpSocket {
 public:
  // Datagrams to queue in answer to one datagram sent.
  using Responder = std::function<std::vector<Bytes>(const Bytes& sent)>;

  // The socket a link is built on; the clock (optional) is advanced by waits.
  explicit FakeUdpSocket(VirtualClock* clock = nullptr);
  // Puts itself (and the clock, when given) behind the media of a test's link, for as long as it
  // lives.
  explicit FakeUdpSocket(SwitchedMedia& media, VirtualClock* clock = nullptr);

  // Script.
  void SetResponder(Responder responder) { responder_ = std::move(responder); }
  void Queue(Bytes datagram) { inbox_.push_back({Arrival::kDatagram, std::move(datagram)}); }
  // One wait, at this place in the queue, that passes its whole time-out with nothing to receive.
  void QueueSilentWait() { inbox_.push_back({Arrival::kSilentWait, {}}); }
  // One wait, at this place in the queue, that fails.
  void QueueFailedWait() { inbox_.push_back({Arrival::kFailedWait, {}}); }
  // Answers each sync frame (00 01 01) with a 3-byte datagram.
  void AnswerSync();
  // A datagram that is always there to receive once the queue is empty.
  void Flood(Bytes datagram) { flood_ = std::move(datagram); }
  void AddHost(const std::string& name, uint32_t address) { hosts_[name] = address; }
  bool failStart = false, failCreate = false, failNonBlocking = false, failConnect = false;
  bool failSend = false, failWait = false;

  // Record.
  struct Wait {
    long seconds;
    long microseconds;
    uint32_t atMs;  // virtual time when the wait began
  };
  struct Sent {
    Bytes datagram;
    uint32_t atMs;
  };
  std::vector<Sent> sent;
  std::vector<Wait> waits;
  std::vector<std::string> lookups;
  int starts = 0, cleanups = 0, creates = 0, closes = 0;
  uint32_t connectedAddress = 0;
  uint16_t connectedPort = 0;
  bool SocketOpen() const { return open_; }

  // UdpSocket.
  bool StartLayer() override;
  void CleanupLayer() override { ++cleanups; }
  uint32_t ParseDotted(const std::string& text) override;
  uint32_t LookupHost(const std::string& name) override;
  bool Create() override;
  bool SetNonBlocking() override { return !failNonBlocking; }
  bool Connect(uint32_t address, uint16_t port) override;
  int Send(const uint8_t* bytes, size_t length) override;
  int WaitReadable(long seconds, long microseconds) override;
  int Receive(uint8_t* buffer, size_t capacity) override;
  void Close() override;

 protected:
  // Called when a wait finds the queue empty, before it counts as silent: a script of the
  // caller's may queue what comes next. True when it queued something; false when it has nothing
  // more.
  virtual bool Refill() { return false; }

 private:
  struct Arrival {
    enum Kind { kDatagram, kSilentWait, kFailedWait } kind;
    Bytes datagram;
  };

  VirtualClock* clock_;
  std::unique_ptr<UdpSocket> system_ = NewSystemUdpSocket();  // reads dotted addresses
  Responder responder_;
  std::deque<Arrival> inbox_;
  Bytes flood_;
  std::map<std::string, uint32_t> hosts_;
  bool open_ = false;
  MediaInstall install_;  // last: taken out first, while the socket is still whole
};

}  // namespace tarnlink::testing
