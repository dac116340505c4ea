/*
 * Binds a UDP socket to the loader port on a fresh loopback address. A background thread answers
 * each datagram with the frames Answer returns, sending them back to that datagram's sender.
 */
#include "testkit/udp_frame_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/link.h"
#include "testkit/loopback.h"

namespace tarnlink::testing {

UdpFramePeer::UdpFramePeer() {
  const std::string address = UniqueLoopbackAddress();
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kLoaderUdpPort);
  local.sin_addr.s_addr = inet_addr(address.c_str());
  // On failure the address stays empty and no thread starts, and that empty address is how callers
  // learn the peer is unusable.
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
  address_ = address;
  thread_ = std::thread([this] { Serve(); });
}

UdpFramePeer::~UdpFramePeer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) close(socket_);
}

void UdpFramePeer::Serve() {
  uint8_t buffer[2048];
  while (!stop_) {
    pollfd p{socket_, POLLIN, 0};
    // The 20 ms poll timeout bounds how long the destructor waits after setting stop_ before the
    // thread notices it.
    if (poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) continue;
    for (const auto& answer : Answer(Bytes(buffer, buffer + n))) {
      sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
  }
}

}  // namespace tarnlink::testing
