#pragma once
#include <cstdint>

namespace tarnlink {

class TickClock;

// Waits the given milliseconds of the clock's tick counter, wrap-safe. The thread sleeps
// meanwhile; the length is measured on the clock, so a virtual or scaled clock decides when it
// ends.
void LinkDelay(TickClock& clock, uint32_t milliseconds);

}  // namespace tarnlink
