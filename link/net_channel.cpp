// The network channel: each link frame is one UDP datagram to or from port 2001 of the probe.
#include <string>

#include "link/channels.h"
#include "link/frame.h"
#include "link/link.h"
#include "link/link_codes.h"
#include "platform/udp_socket.h"

namespace tarnlink {
namespace {

UdpSocket* g_socketOverride = nullptr;
bool g_socketOpen = false;  // a socket exists between NetOpen and NetClose

constexpr int kStartupTries = 6;
constexpr uint32_t kStartupWaitMs = 500;

UdpSocket& Socket() { return g_socketOverride ? *g_socketOverride : SystemUdpSocket(); }

// Closes the socket and stops the socket layer: what every failure after the socket exists does.
void ReleaseSocket() {
  Socket().Close();
  g_socketOpen = false;
  Socket().CleanupLayer();
}

}  // namespace

void NetUseSocket(UdpSocket* socket) { g_socketOverride = socket; }

int NetOpen(std::string_view address, uint16_t port) {
  UdpSocket& socket = Socket();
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
  g_socketOpen = true;
  if (!socket.SetNonBlocking() || !socket.Connect(peer, port)) {
    ReleaseSocket();
    return kNetSocketError;
  }
  return 0;
}

int NetSend(int length, const uint8_t* bytes) {
  if (length < 0) return kNetSocketError;
  TraceFrameSent(bytes, static_cast<size_t>(length));
  const int sent = Socket().Send(bytes, static_cast<size_t>(length));
  return sent == length ? 0 : kNetSocketError;
}

int NetReceive(int capacity, uint8_t* buffer, uint32_t timeoutMs) {
  if (capacity < 0) return kNetSocketError;
  const int ready = Socket().WaitReadable(static_cast<long>(timeoutMs / 1000),
                                          static_cast<long>(timeoutMs % 1000) * 1000);
  int result;
  if (ready == 0) {
    result = kNetTimeout;
  } else if (ready < 0) {
    result = kNetSocketError;
  } else {
    const int length = Socket().Receive(buffer, static_cast<size_t>(capacity));
    result = length < 0 ? kNetSocketError : length;
  }
  TraceFrameReceived(buffer, result);
  return result;
}

int NetStartup() {
  uint8_t answer[kMaxFrameBytes];
  for (int attempt = 0; attempt < kStartupTries; ++attempt) {
    if (NetSend(static_cast<int>(kSyncFrame.size()), kSyncFrame.data()) != 0) continue;
    if (NetReceive(kMaxFrameBytes, answer, kStartupWaitMs) == kSyncAnswerBytes) return 0;
  }
  return kNoAnswer;
}

void NetClose() {
  // No socket call can be in progress here: the socket never blocks and there is one thread.
  if (g_socketOpen) Socket().Close();
  g_socketOpen = false;
  Socket().CleanupLayer();
}

}  // namespace tarnlink
