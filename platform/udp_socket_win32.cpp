#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/udp_socket.h"

namespace tarnlink {
namespace {

class WinsockUdpSocket final : public UdpSocket {
 public:
  // Winsock 2.2: getaddrinfo lives there; every datagram call the channel makes behaves as in 1.1.
  bool StartLayer() override {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  void CleanupLayer() override { WSACleanup(); }

  uint32_t ParseDotted(const std::string& text) override {
    // The system's own parser: a.b.c.d, a.b.c, a.b, a; INADDR_NONE for anything else.
    return static_cast<uint32_t>(inet_addr(text.c_str()));
  }

  uint32_t LookupHost(const std::string& name) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return kNoAddress;
    uint32_t address = kNoAddress;
    if (list->ai_addr != nullptr && list->ai_addr->sa_family == AF_INET) {
      address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    }
    freeaddrinfo(list);
    return address;
  }

  bool Create() override {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ == INVALID_SOCKET) return false;
    // Programs that the tool might start do not inherit the socket.
    SetHandleInformation(reinterpret_cast<HANDLE>(socket_), HANDLE_FLAG_INHERIT, 0);
    return true;
  }

  bool SetNonBlocking() override {
    u_long on = 1;
    return ioctlsocket(socket_, FIONBIO, &on) == 0;
  }

  bool Connect(uint32_t address, uint16_t port) override {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    return connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  }

  int Send(const uint8_t* bytes, size_t length) override {
    if (length > static_cast<size_t>(INT32_MAX)) return -1;
    const int sent = send(socket_, reinterpret_cast<const char*>(bytes), static_cast<int>(length), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
  }

  int WaitReadable(long seconds, long microseconds) override {
    if (socket_ == INVALID_SOCKET) return -1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    // Windows ignores select's first argument and neither shortens the time-out nor is
    // interrupted by signals, so one call waits the whole time.
    timeval timeout{seconds, microseconds};
    const int ready = select(0, &readable, nullptr, nullptr, &timeout);
    if (ready == SOCKET_ERROR) return -1;
    return ready > 0 ? 1 : 0;
  }

  int Receive(uint8_t* buffer, size_t capacity) override {
    const int room = capacity > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(capacity);
    // A datagram longer than the buffer fails with WSAEMSGSIZE (its rest is dropped), so a cut
    // datagram never reaches the link.
    const int length = recv(socket_, reinterpret_cast<char*>(buffer), room, 0);
    return length == SOCKET_ERROR ? -1 : length;
  }

  void Close() override {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace

std::unique_ptr<UdpSocket> NewSystemUdpSocket() { return std::make_unique<WinsockUdpSocket>(); }

}  // namespace tarnlink
