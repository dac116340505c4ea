#pragma once
// A millisecond tick counter under the test's control. While it lives it replaces the system's
// tick counter (platform/tick.h), so waits that take seconds on a probe run at once, and a wrap of
// the 32-bit counter can be placed inside a wait.
//
// Every read of the counter advances it by the step (1 ms unless told otherwise), so that a busy
// wait (LinkDelay) ends. Fake media advance it by the time they pretend to wait.
#include <atomic>
#include <cstdint>

namespace tarnlink::testing {

class VirtualClock {
 public:
  explicit VirtualClock(uint32_t startMs = 1000, uint32_t stepMs = 1);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  uint32_t Now() const { return now_.load(); }
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t ms) { now_ = ms; }
  void SetStep(uint32_t stepMs) { step_ = stepMs; }
  // How often the tick counter was read.
  uint64_t Reads() const { return reads_.load(); }

 private:
  static uint32_t Read(void* context);

  std::atomic<uint32_t> now_;
  std::atomic<uint32_t> step_;
  std::atomic<uint64_t> reads_{0};
};

}  // namespace tarnlink::testing
