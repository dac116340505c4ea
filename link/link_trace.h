#pragma once
#include <cstddef>
#include <cstdint>

namespace tarnlink {

// Observer of every link frame that crosses the channel (header included), for tracing tools.
class LinkTrace {
 public:
  virtual ~LinkTrace() = default;
  virtual void FrameSent(const uint8_t* frame, size_t length) = 0;
  // count is what the channel's receive returned: the frame's length, or a negative channel code.
  virtual void FrameReceived(const uint8_t* frame, int count) = 0;
};

}  // namespace tarnlink
