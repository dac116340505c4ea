#pragma once
// The millisecond tick counter: an unsigned 32-bit count of milliseconds from a steady clock.
// It wraps about every 49.7 days, so every wait compares differences (now - start), never
// absolute values.
#include <cstdint>

namespace tarnlink {

// A source of ticks, handed to whatever measures a wait (the link is built on one). Tests hand in
// a virtual clock, so that waits that take seconds on a probe run instantly and a wrap can be
// placed inside a wait.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual uint32_t TickCount() = 0;
  // Lets the thread rest for up to the given milliseconds of this clock's time. Whoever waits
  // re-reads the counter to see how far it got: a clock whose time does not pass with the
  // machine's (a virtual clock moves when it is read, a scaled one runs faster) only yields here.
  virtual void TickSleep(uint32_t milliseconds) = 0;
};

// The machine's own steady counter; TickSleep sleeps.
class SystemTickClock final : public TickClock {
 public:
  uint32_t TickCount() override;
  void TickSleep(uint32_t milliseconds) override;
};

}  // namespace tarnlink
