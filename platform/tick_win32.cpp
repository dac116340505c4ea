#include <windows.h>

#include "platform/tick.h"

namespace tarnlink {
namespace {

TickSource g_source = nullptr;
void* g_context = nullptr;

}  // namespace

// GetTickCount is the system's own millisecond counter: 32 bits, wrapping after 49.7 days, which
// every wait already allows for.
uint32_t TickCount() { return g_source ? g_source(g_context) : static_cast<uint32_t>(GetTickCount()); }

void TickSleep(uint32_t milliseconds) {
  // Under a replacement clock the wait is measured on that clock: only give the processor away.
  if (g_source) {
    Sleep(0);
  } else {
    Sleep(milliseconds);
  }
}

void SetTickSource(TickSource source, void* context) {
  g_source = source;
  g_context = context;
}

void ResetTickSource() { SetTickSource(nullptr, nullptr); }

}  // namespace tarnlink
