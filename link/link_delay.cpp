#include "link/link_delay.h"

#include "platform/tick.h"

namespace tarnlink {

void LinkDelay(TickClock& clock, uint32_t milliseconds) {
  // Differences of unsigned ticks stay right across the counter's wrap. A sleep may end early
  // (or the clock may run at its own pace), so the counter is read again after each one.
  const uint32_t start = clock.TickCount();
  for (;;) {
    const uint32_t elapsed = clock.TickCount() - start;
    if (elapsed >= milliseconds) return;
    clock.TickSleep(milliseconds - elapsed);
  }
}

}  // namespace tarnlink
