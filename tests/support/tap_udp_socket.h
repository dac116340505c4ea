#pragma once
// The machine's real socket layer with a tap between it and the network channel: the test sees
// every address the tool connects to and every request frame it sends, and may change a reply
// frame before the link sees it, to make one loader command fail at a chosen point of a sequence.
#include <cstdint>
#include <functional>
#include <vector>

#include "link/link.h"
#include "platform/udp_socket.h"

namespace tarnlink::testing {

class TapUdpSocket : public UdpSocket {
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
  explicit TapUdpSocket(Link& link) : link_(link) {
    link_.Close();
    link_.Net().UseSocket(*this);
  }
  ~TapUdpSocket() override {
    link_.Close();
    link_.Net().UseSocket(SystemUdpSocket());
  }
  TapUdpSocket(const TapUdpSocket&) = delete;
  TapUdpSocket& operator=(const TapUdpSocket&) = delete;

  bool StartLayer() override { return real_.StartLayer(); }
  void CleanupLayer() override { real_.CleanupLayer(); }
  uint32_t ParseDotted(const std::string& text) override { return real_.ParseDotted(text); }
  uint32_t LookupHost(const std::string& name) override { return real_.LookupHost(name); }
  bool Create() override { return real_.Create(); }
  bool SetNonBlocking() override { return real_.SetNonBlocking(); }
  bool Connect(uint32_t address, uint16_t port) override {
    if (onConnect) onConnect(address);
    return real_.Connect(address, port);
  }
  int Send(const uint8_t* bytes, size_t length) override {
    lastRequest_.assign(bytes, bytes + length);
    if (onSend) onSend(lastRequest_);
    return real_.Send(bytes, length);
  }
  int WaitReadable(long seconds, long microseconds) override { return real_.WaitReadable(seconds, microseconds); }
  int Receive(uint8_t* buffer, size_t capacity) override {
    const int length = real_.Receive(buffer, capacity);
    if (length > 0 && onReceive) onReceive(lastRequest_, buffer, length);
    return length;
  }
  void Close() override { real_.Close(); }

 private:
  Link& link_;
  UdpSocket& real_ = SystemUdpSocket();
  Frame lastRequest_;
};

}  // namespace tarnlink::testing
