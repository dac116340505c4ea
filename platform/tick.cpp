/*
 * Reads a steady clock in milliseconds cut down to 32 bits, so the count wraps, and sleeps the
 * calling thread for the asked time.
 */
#include "platform/tick.h"

#include <chrono>
#include <thread>

namespace tarnlink {

uint32_t SystemTickClock::TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SystemTickClock::TickSleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace tarnlink
