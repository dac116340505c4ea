#pragma once
// A millisecond tick counter under the test's control. A link built on it (or on test media it
// is put behind, testkit/switched_media.h) measures its waits on it, so waits that take seconds on
// a probe run at once, and a wrap of the 32-bit counter can be placed inside a wait.
//
// Every read of the counter advances it by the step (1 ms unless told otherwise), so that a busy
// wait (LinkDelay) ends. Fake media advance it by the time they pretend to wait.
#include <atomic>
#include <cstdint>

#include "platform/tick.h"

namespace tarnlink::testing {

class VirtualClock final : public TickClock {
 public:
  explicit VirtualClock(uint32_t startMs = 1000, uint32_t stepMs = 1) : now_(startMs), step_(stepMs) {}
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  uint32_t Now() const { return now_.load(); }
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t ms) { now_ = ms; }
  void SetStep(uint32_t stepMs) { step_ = stepMs; }
  // How often the tick counter was read.
  uint64_t Reads() const { return reads_.load(); }

  // TickClock. The time does not pass with the machine's: a wait only yields, and reads again.
  uint32_t TickCount() override;
  void TickSleep(uint32_t milliseconds) override;

 private:
  std::atomic<uint32_t> now_;
  std::atomic<uint32_t> step_;
  std::atomic<uint64_t> reads_{0};
};

}  // namespace tarnlink::testing
