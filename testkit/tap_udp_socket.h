#pragma once
// The machine's real socket layer with a tap between it and the network channel: the test sees
// every address the tool connects to and every request frame it sends, and may change a reply
// frame before the link sees it, to make one loader command fail at a chosen point of a sequence.
#include <cstdint>
#include <functional>
#include <vector>

#include "link/link.h"
#include "platform/udp_socket.h"
#include "testkit/forwarding_media.h"

namespace tarnlink::testing {

class TapUdpSocket : public ForwardingUdpSocket {
 public:
  using Frame = std::vector<uint8_t>;

  // Called with each address (host order) the channel connects to.
  std::function<void(uint32_t address)> onConnect;
  // Called before each request frame leaves.
  std::function<void(const Frame& request)> onSend;
  // Called with each received frame and the request frame sent last; may change the reply.
  std::function<void(const Frame& lastRequest, uint8_t* reply, int length)> onReceive;

  // Becomes the socket of link's network channel; the link is closed and gets the system's
  // socket back when the tap goes.
  explicit TapUdpSocket(Link& link) : ForwardingUdpSocket(SystemUdpSocket()), link_(link) {
    link_.Close();
    link_.Net().UseSocket(*this);
  }
  ~TapUdpSocket() override {
    link_.Close();
    link_.Net().UseSocket(SystemUdpSocket());
  }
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
  Link& link_;
  Frame lastRequest_;
};

}  // namespace tarnlink::testing
