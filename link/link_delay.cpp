#include "link/link_delay.h"

#include "platform/tick.h"

namespace tarnlink {

void LinkDelay(uint32_t milliseconds) {
  // Differences of unsigned ticks stay right across the counter's wrap.
  const uint32_t start = TickCount();
  while (TickCount() - start < milliseconds) {
  }
}

}  // namespace tarnlink
