// libFuzzer entry point of one harness, chosen at build time by TARNLINK_HARNESS_NAME.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tarnlink::fuzz::Harness* harness = [] {
    const tarnlink::fuzz::Harness* h = tarnlink::fuzz::FindHarness(TARNLINK_HARNESS_NAME);
    if (h == nullptr) {
      std::fprintf(stderr, "no harness named %s in this build\n", TARNLINK_HARNESS_NAME);
      std::abort();
    }
    return h;
  }();
  harness->run(data, size);
  return 0;
}
