/*
 * Hands out loopback addresses that differ by process and by call.
 */
#include "testkit/loopback.h"

#include <unistd.h>

#include <atomic>

namespace tarnlink::testing {

std::string UniqueLoopbackAddress() {
  static std::atomic<unsigned> next{0};
  const unsigned n = next++;
  const unsigned pid = static_cast<unsigned>(getpid());
  // 127.(10..249).(0..249).(1..250) from the process id and a counter.
  return "127." + std::to_string(10 + pid % 240) + "." + std::to_string((pid / 240 + n / 250) % 250) + "." +
         std::to_string(1 + n % 250);
}

}  // namespace tarnlink::testing
