#pragma once
// The kit's simulated probes for a test (testkit/sim_probe_on.h): a probe that does not start
// fails the running test, with the probe's reason.
//
//   SimOnLoopback sim;                        // UDP port 2001 of a fresh 127.x.y.z
//   link.Open(sim.Spec());                    // "NETWORK 127.x.y.z"
//
//   SimOnPty sim(config, 7);                  // a pty, linked as ports/COM7 in a temporary
//   link.Open(sim.Spec(115200));              // XDG_CONFIG_HOME: "COM7 115200"
#include "sim/sim_probe.h"
#include "testkit/sim_probe_on.h"

namespace tarnlink::testing {

class SimOnLoopback : public SimProbeOnLoopback {
 public:
  explicit SimOnLoopback(sim::ProbeConfig config = {});
};

class SimOnPty : public SimProbeOnPty {
 public:
  explicit SimOnPty(sim::ProbeConfig config = {}, int comNumber = 7);
};

}  // namespace tarnlink::testing
