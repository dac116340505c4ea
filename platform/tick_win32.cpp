#include <windows.h>

#include "platform/tick.h"

namespace tarnlink {

// GetTickCount is the system's own millisecond counter: 32 bits, wrapping after 49.7 days, which
// every wait already allows for.
uint32_t SystemTickClock::TickCount() { return static_cast<uint32_t>(GetTickCount()); }

void SystemTickClock::TickSleep(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace tarnlink
