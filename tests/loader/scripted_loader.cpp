/*
 * Runs a loader peer on a UDP loopback address. The constructor binds the loader port on a fresh
 * loopback address and starts a thread in Serve, which polls until the destructor sets stop_. Each
 * request frame's payload, the bytes after a two-byte header, is recorded under mutex_. It is then
 * answered by the handler or, when there is none, by the reply table that SetReply fills. Each
 * reply keeps the request's sequence bits and carries its payload length in the header. Requests,
 * CountOf and ClearRequests read or reset the recorded payloads under the same lock.
 */
#include "tests/loader/scripted_loader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "link/link.h"
#include "testkit/loopback.h"

namespace tarnlink::testing {

namespace {
constexpr uint8_t kSequenceBits = 0xC0;
constexpr uint8_t kRequestKind = 0x10;
}  // namespace

ScriptedLoader::ScriptedLoader(Handler handler) : handler_(std::move(handler)) {
  const std::string address = UniqueLoopbackAddress();
  socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  // On any failure socket_ ends as -1, address_ stays empty and no thread starts, so Address()
  // reports the failure.
  if (socket_ < 0) return;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kLoaderUdpPort);
  if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
      ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(socket_);
    socket_ = -1;
    return;
  }
  address_ = address;
  // The thread starts only after socket_ is bound and address_ is set, because Serve reads socket_
  // from its first pass.
  thread_ = std::thread([this] { Serve(); });
}

ScriptedLoader::~ScriptedLoader() {
  // Serve sees this flag at the latest when its 20 ms poll times out, so the join returns once the
  // current poll or reply finishes.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // The socket is closed only after the join, so Serve never polls or sends on a closed
  // descriptor.
  if (socket_ >= 0) ::close(socket_);
}

void ScriptedLoader::SetReply(char letter, Bytes reply) {
  std::lock_guard lock(mutex_);
  for (auto& entry : replies_) {
    // Replacing an existing entry keeps at most one reply per letter, so a later SetReply
    // overrides an earlier one.
    if (entry.first == letter) {
      entry.second = std::move(reply);
      return;
    }
  }
  replies_.emplace_back(letter, std::move(reply));
}

Bytes ScriptedLoader::TableReply(const Bytes& request) const {
  std::lock_guard lock(mutex_);
  for (const auto& [letter, reply] : replies_) {
    if (request[0] == static_cast<uint8_t>(letter)) return reply;
  }
  return {'?'};
}

std::vector<Bytes> ScriptedLoader::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedLoader::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

size_t ScriptedLoader::CountOf(char letter) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const Bytes& r) {
    return !r.empty() && r[0] == static_cast<uint8_t>(letter);
  }));
}

void ScriptedLoader::Serve() {
  uint8_t frame[kMaxFrameBytes + 16];
  while (!stop_) {
    pollfd waiting{socket_, POLLIN, 0};
    // A timeout or a poll error loops back so that stop_ is checked again.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    const ssize_t n =
        ::recvfrom(socket_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    // A frame without its two header bytes is dropped unanswered.
    if (n < 2) continue;
    Bytes reply;
    if ((frame[0] & kRequestKind) == 0) {
      // A start-up frame: any 3-byte frame confirms the loader is there.
      reply = {0x00, 0x01, 0x01};
    } else {
      const Bytes request(frame + 2, frame + n);
      {
        std::lock_guard lock(mutex_);
        // The request is recorded before it is answered, so a test that has the reply also sees
        // the request in Requests().
        requests_.push_back(request);
      }
      // An empty payload gets '?' without calling the handler, since both the handler and
      // TableReply read request[0].
      const Bytes payload = request.empty() ? Bytes{'?'} : handler_ ? handler_(request) : TableReply(request);
      // Bits 8 to 10 of the payload length go in the low three bits of the first byte, next to the
      // request's sequence bits, and the second byte holds the low eight bits. For example, a
      // 300-byte payload gives (seq | 0x01), 0x2C.
      reply = {static_cast<uint8_t>((frame[0] & kSequenceBits) | ((payload.size() >> 8) & 7)),
               static_cast<uint8_t>(payload.size())};
      reply.insert(reply.end(), payload.begin(), payload.end());
    }
    ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
  }
}

}  // namespace tarnlink::testing
