/*
 * Reports a probe that did not start as a failure of the running test, with its reason, without
 * stopping the test.
 */
#include "tests/support/sim_fixture.h"

#include <gtest/gtest.h>

namespace tarnlink::testing {

SimOnLoopback::SimOnLoopback(sim::ProbeConfig config) : SimProbeOnLoopback(std::move(config)) {
  if (!ok()) ADD_FAILURE() << "simulated probe: " << LastError();
}

SimOnPty::SimOnPty(sim::ProbeConfig config, int comNumber) : SimProbeOnPty(std::move(config), comNumber) {
  if (!ok()) ADD_FAILURE() << "simulated probe: " << LastError();
}

}  // namespace tarnlink::testing
