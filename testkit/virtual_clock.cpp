#include "testkit/virtual_clock.h"

#include <thread>

namespace tarnlink::testing {

uint32_t VirtualClock::TickCount() {
  ++reads_;
  // The value before the step: the first read sees where the clock was set.
  return now_.fetch_add(step_.load());
}

void VirtualClock::TickSleep(uint32_t) { std::this_thread::yield(); }

}  // namespace tarnlink::testing
