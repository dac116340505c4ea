#pragma once
// --trace: every link frame sent and received, time-stamped, in hex, one line each.
#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "link/link.h"

namespace tarnlink::cli {

class FrameTrace : public LinkTrace {
 public:
  explicit FrameTrace(std::ostream& out) : out_(out) {}
  void FrameSent(const uint8_t* frame, size_t length) override;
  void FrameReceived(const uint8_t* frame, int count) override;

 private:
  void Line(char direction, const uint8_t* frame, size_t length);
  std::ostream& out_;
};

// Installs a trace on link for as long as it lives.
class ScopedTrace {
 public:
  ScopedTrace(Link& link, LinkTrace* trace) : link_(link) { link_.SetTrace(trace); }
  ~ScopedTrace() { link_.SetTrace(nullptr); }
  ScopedTrace(const ScopedTrace&) = delete;
  ScopedTrace& operator=(const ScopedTrace&) = delete;

 private:
  Link& link_;
};

}  // namespace tarnlink::cli
