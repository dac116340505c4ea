#pragma once
// A bare UDP client for the simulated probe's tests: datagrams in and out, nothing of the link.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnlink::sim {

class RawUdpClient {
 public:
  RawUdpClient(const std::string& address, uint16_t port)
      : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  }
  ~RawUdpClient() { ::close(fd_); }

  void Send(const std::vector<uint8_t>& datagram) { ::send(fd_, datagram.data(), datagram.size(), 0); }

  // The next datagram, or nothing within timeoutMs (an empty vector).
  std::vector<uint8_t> Receive(int timeoutMs = 2000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return {};
    std::vector<uint8_t> buffer(2048);
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buffer;
  }

  std::vector<uint8_t> Exchange(const std::vector<uint8_t>& datagram, int timeoutMs = 2000) {
    Send(datagram);
    return Receive(timeoutMs);
  }

 private:
  int fd_;
};

}  // namespace tarnlink::sim
