#include "platform/tick.h"

#include <chrono>
#include <thread>

namespace tarnlink {
namespace {

TickSource g_source = nullptr;
void* g_context = nullptr;

uint32_t SteadyTicks() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

uint32_t TickCount() { return g_source ? g_source(g_context) : SteadyTicks(); }

void TickSleep(uint32_t milliseconds) {
  if (g_source) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

void SetTickSource(TickSource source, void* context) {
  g_source = source;
  g_context = context;
}

void ResetTickSource() { SetTickSource(nullptr, nullptr); }

}  // namespace tarnlink
