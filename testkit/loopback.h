#pragma once
// Addresses for tests that talk over UDP: every probe a test starts gets its own address in
// 127.0.0.0/8, so that tests running side by side never share port 2001 of one address.
#include <string>

namespace tarnlink::testing {

// A fresh loopback address, never 127.0.0.1 (kept for scripts/run) and never 127.0.0.2 (kept for
// the fallback-address tests).
std::string UniqueLoopbackAddress();

}  // namespace tarnlink::testing
