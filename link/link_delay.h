#pragma once
#include <cstdint>

namespace tarnlink {

// Busy wait on the millisecond tick counter, wrap-safe. It does not sleep: the loader's fixed
// pauses are short and the one thread has nothing else to do meanwhile.
void LinkDelay(uint32_t milliseconds);

}  // namespace tarnlink
