#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/udp_socket.h"

namespace tarnlink {
namespace {

class PosixUdpSocket final : public UdpSocket {
 public:
  bool StartLayer() override { return true; }
  void CleanupLayer() override {}

  uint32_t ParseDotted(const std::string& text) override {
    // inet_addr takes the same forms as the old platform's function (a.b.c.d, a.b.c, a.b, a).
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
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd_ >= 0;
  }

  bool SetNonBlocking() override {
    const int flags = fcntl(fd_, F_GETFL);
    return flags >= 0 && fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
  }

  bool Connect(uint32_t address, uint16_t port) override {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    return connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  }

  int Send(const uint8_t* bytes, size_t length) override {
    const ssize_t sent = send(fd_, bytes, length, MSG_NOSIGNAL);
    return sent < 0 ? -1 : static_cast<int>(sent);
  }

  int WaitReadable(long seconds, long microseconds) override {
    if (fd_ < 0 || fd_ >= FD_SETSIZE) return -1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd_, &readable);
    timeval timeout{seconds, microseconds};
    int ready;
    do {
      // Linux leaves the time still to wait in timeout, so a signal does not lengthen the wait.
      ready = select(fd_ + 1, &readable, nullptr, nullptr, &timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    return ready > 0 ? 1 : 0;
  }

  int Receive(uint8_t* buffer, size_t capacity) override {
    // With MSG_TRUNC Linux reports the datagram's real length, so one that did not fit is seen
    // as the failure it is instead of arriving cut.
    const ssize_t length = recv(fd_, buffer, capacity, MSG_TRUNC);
    if (length < 0 || static_cast<size_t>(length) > capacity) return -1;
    return static_cast<int>(length);
  }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<UdpSocket> NewSystemUdpSocket() { return std::make_unique<PosixUdpSocket>(); }

}  // namespace tarnlink
