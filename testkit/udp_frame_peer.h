#pragma once
// A frame peer on UDP port 2001 of a fresh loopback address, served by its own thread.
#include <atomic>
#include <string>
#include <thread>

#include "testkit/frame_peer.h"

namespace tarnlink::testing {

class UdpFramePeer final : public FramePeer {
 public:
  UdpFramePeer();
  ~UdpFramePeer() override;
  UdpFramePeer(const UdpFramePeer&) = delete;
  UdpFramePeer& operator=(const UdpFramePeer&) = delete;

  // Empty when the port could not be bound.
  const std::string& Address() const { return address_; }
  std::string Spec() const override { return "NETWORK " + address_; }

 private:
  void Serve();

  std::string address_;
  int socket_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tarnlink::testing
