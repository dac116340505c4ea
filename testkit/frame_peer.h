#pragma once
// A loader peer at the level of link frames, for testing the link itself over a real medium (a pty
// or UDP loopback). It answers the sync frame by itself and hands every other frame to the test's
// responder, which returns the frames to send back, header included, so that a test can send
// what a sound loader never would: wrong sequence bits, wrong lengths, notice frames.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tarnlink::testing {

using Bytes = std::vector<uint8_t>;
using FrameResponder = std::function<std::vector<Bytes>(const Bytes& frame)>;

// A reply frame to request: the request's sequence bits, kind 0, the payload's length.
Bytes ReplyFrame(const Bytes& request, const Bytes& payload);
// A frame with the given first header byte's top bits and a header length that need not match.
Bytes RawFrame(uint8_t byte0, uint8_t byte1, const Bytes& payload);

class FramePeer {
 public:
  virtual ~FramePeer() = default;
  // The ChannelSpec that reaches this peer.
  virtual std::string Spec() const = 0;

  void SetResponder(FrameResponder responder);
  // Every frame received, sync frames included, in order.
  std::vector<Bytes> Received() const;
  // The frames received that were not sync frames.
  std::vector<Bytes> Requests() const;

 protected:
  // What to send back for one frame received: the sync answer, or the responder's frames.
  std::vector<Bytes> Answer(const Bytes& frame);

 private:
  mutable std::mutex mutex_;
  FrameResponder responder_;
  std::vector<Bytes> received_;
};

}  // namespace tarnlink::testing
