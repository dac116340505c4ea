#pragma once
#include <cstdint>

namespace tarnlink {

// Waits the given milliseconds of the tick counter, wrap-safe. The thread sleeps meanwhile; the
// length is measured on the tick counter, so a replacement tick source decides when it ends.
void LinkDelay(uint32_t milliseconds);

}  // namespace tarnlink
