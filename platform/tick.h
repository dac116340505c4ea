#pragma once
// The millisecond tick counter: an unsigned 32-bit count of milliseconds from a steady clock.
// It wraps about every 49.7 days, so every wait compares differences (now - start), never
// absolute values.
#include <cstdint>

namespace tarnlink {

uint32_t TickCount();

// Lets the thread rest for up to the given milliseconds of tick time. On the system's counter it
// sleeps; while a replacement source is installed it only yields, since that source's time does
// not pass with the machine's (a virtual clock moves when it is read, a scaled one runs faster),
// so whoever waits re-reads the counter to see how far it got.
void TickSleep(uint32_t milliseconds);

// A replacement source of ticks. Tests install a virtual clock so that waits that take seconds
// on a probe run instantly, and so that a wrap can be placed inside a wait.
using TickSource = uint32_t (*)(void* context);
void SetTickSource(TickSource source, void* context);
void ResetTickSource();

}  // namespace tarnlink
