// The network channel: each link frame is one UDP datagram to or from port 2001 of the probe.
#include <string>

#include "link/channels.h"
#include "link/frame.h"
#include "link/link.h"
#include "link/link_codes.h"
#include "platform/udp_socket.h"

namespace tarnlink {
namespace {

constexpr int kStartupTries = 6;
constexpr uint32_t kStartupWaitMs = 500;

}  // namespace

// Closes the socket and stops the socket layer: what every failure after the socket exists does.
void NetChannel::ReleaseSocket() {
  socket_->Close();
  socketOpen_ = false;
  socket_->CleanupLayer();
}

int NetChannel::Open(std::string_view address, uint16_t port) {
  UdpSocket& socket = *socket_;
  if (!socket.StartLayer()) return kNetSocketError;
  const std::string text(address);
  uint32_t peer = socket.ParseDotted(text);
  if (peer == kNoAddress) peer = socket.LookupHost(text);
  if (peer == kNoAddress) {
    socket.CleanupLayer();
    return kBadArgument;
  }
  if (!socket.Create()) {
    socket.CleanupLayer();
    return kNetSocketError;
  }
  socketOpen_ = true;
  if (!socket.SetNonBlocking() || !socket.Connect(peer, port)) {
    ReleaseSocket();
    return kNetSocketError;
  }
  return 0;
}

int NetChannel::Send(int length, const uint8_t* bytes) {
  if (length < 0) return kNetSocketError;
  if (trace_) trace_->FrameSent(bytes, static_cast<size_t>(length));
  const int sent = socket_->Send(bytes, static_cast<size_t>(length));
  return sent == length ? 0 : kNetSocketError;
}

int NetChannel::Receive(int capacity, uint8_t* buffer, uint32_t timeoutMs) {
  if (capacity < 0) return kNetSocketError;
  const int ready =
      socket_->WaitReadable(static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000);
  int result;
  if (ready == 0) {
    result = kNetTimeout;
  } else if (ready < 0) {
    result = kNetSocketError;
  } else {
    const int length = socket_->Receive(buffer, static_cast<size_t>(capacity));
    result = length < 0 ? kNetSocketError : length;
  }
  if (trace_) trace_->FrameReceived(buffer, result);
  return result;
}

int NetChannel::Startup(const StartupStop& stop) {
  uint8_t answer[kMaxFrameBytes];
  for (int attempt = 0; attempt < kStartupTries; ++attempt) {
    if (stop && stop()) break;
    if (Send(static_cast<int>(kSyncFrame.size()), kSyncFrame.data()) != 0) continue;
    if (Receive(kMaxFrameBytes, answer, kStartupWaitMs) == kSyncAnswerBytes) return 0;
  }
  return kNoAnswer;
}

void NetChannel::Close() {
  // No socket call can be in progress here: the socket never blocks and there is one thread.
  if (socketOpen_) socket_->Close();
  socketOpen_ = false;
  socket_->CleanupLayer();
}

}  // namespace tarnlink
