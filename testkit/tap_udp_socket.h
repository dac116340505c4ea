#pragma once
// The machine's real socket layer with a tap between it and the network channel: the test sees
// every address the tool connects to and every request frame it sends, and may change a reply
// frame before the link sees it, to make one loader command fail at a chosen point of a sequence.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/udp_socket.h"
#include "testkit/forwarding_media.h"
#include "testkit/switched_media.h"

namespace tarnlink::testing {

// The system's socket that a tap hands on to, built before the tap's forwarding part.
struct TapSystemSocket {
  std::unique_ptr<UdpSocket> systemSocket = NewSystemUdpSocket();
};

class TapUdpSocket : private TapSystemSocket, public ForwardingUdpSocket {
 public:
  using Frame = std::vector<uint8_t>;

  // Called with each address (host order) the channel connects to.
  std::function<void(uint32_t address)> onConnect;
  // Called before each request frame leaves.
  std::function<void(const Frame& request)> onSend;
  // Called with each received frame and the request frame sent last; may change the reply.
  std::function<void(const Frame& lastRequest, uint8_t* reply, int length)> onReceive;

  // Puts itself behind the media of a test's link, for as long as it lives.
  explicit TapUdpSocket(SwitchedMedia& media)
      : ForwardingUdpSocket(*systemSocket), install_(&media, nullptr, this, nullptr) {}
  TapUdpSocket(const TapUdpSocket&) = delete;
  TapUdpSocket& operator=(const TapUdpSocket&) = delete;

  bool Connect(uint32_t address, uint16_t port) override {
    if (onConnect) onConnect(address);
    return ForwardingUdpSocket::Connect(address, port);
  }
  int Send(const uint8_t* bytes, size_t length) override {
    lastRequest_.assign(bytes, bytes + length);
    if (onSend) onSend(lastRequest_);
    return ForwardingUdpSocket::Send(bytes, length);
  }
  int Receive(uint8_t* buffer, size_t capacity) override {
    const int length = ForwardingUdpSocket::Receive(buffer, capacity);
    if (length > 0 && onReceive) onReceive(lastRequest_, buffer, length);
    return length;
  }

 private:
  Frame lastRequest_;
  MediaInstall install_;  // last: taken out first, while the tap is still whole
};

}  // namespace tarnlink::testing
