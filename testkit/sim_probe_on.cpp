/*
 * Starts a simulated probe on one of two media: a UDP socket on a fresh loopback address, or a pty
 * that a COMn name leads to. It also records whether the start succeeded.
 */
#include "testkit/sim_probe_on.h"

#include "testkit/loopback.h"

namespace tarnlink::testing {

SimProbeOnLoopback::SimProbeOnLoopback(sim::ProbeConfig config)
    : address_(UniqueLoopbackAddress()), probe_(std::make_unique<sim::SimProbe>(std::move(config))) {
  started_ = probe_->StartUdp(address_, 2001);
}

SimProbeOnPty::SimProbeOnPty(sim::ProbeConfig config, int comNumber) : comNumber_(comNumber) {
  // The temporary config home is created before the probe, so StartPty places its ports/COMn link
  // inside the temporary folder.
  if (comNumber_ > 0) configHome_.emplace(configDir_.path());
  probe_ = std::make_unique<sim::SimProbe>(std::move(config));
  devicePath_ = probe_->StartPty(comNumber_);
}

std::string SimProbeOnPty::Spec(uint32_t speedBps) const {
  return "COM" + std::to_string(comNumber_) + " " + std::to_string(speedBps);
}

}  // namespace tarnlink::testing
