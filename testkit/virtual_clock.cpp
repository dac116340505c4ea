#include "testkit/virtual_clock.h"

#include "platform/tick.h"

namespace tarnlink::testing {

VirtualClock::VirtualClock(uint32_t startMs, uint32_t stepMs) : now_(startMs), step_(stepMs) {
  SetTickSource(&VirtualClock::Read, this);
}

VirtualClock::~VirtualClock() { ResetTickSource(); }

uint32_t VirtualClock::Read(void* context) {
  auto* clock = static_cast<VirtualClock*>(context);
  ++clock->reads_;
  // The value before the step: the first read sees where the clock was set.
  return clock->now_.fetch_add(clock->step_.load());
}

}  // namespace tarnlink::testing
