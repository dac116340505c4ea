#include "tests/support/sim_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/loopback.h"

namespace tarnlink::testing {

SimOnLoopback::SimOnLoopback(sim::ProbeConfig config)
    : address_(UniqueLoopbackAddress()), probe_(std::make_unique<sim::SimProbe>(std::move(config))) {
  if (!probe_->StartUdp(address_, 2001)) ADD_FAILURE() << "simulated probe: " << probe_->LastError();
}

SimOnPty::SimOnPty(sim::ProbeConfig config, int comNumber) : comNumber_(comNumber) {
  if (comNumber_ > 0) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) savedConfigHome_ = old;
    ::setenv("XDG_CONFIG_HOME", configHome_.path().c_str(), 1);
  }
  probe_ = std::make_unique<sim::SimProbe>(std::move(config));
  devicePath_ = probe_->StartPty(comNumber_);
  if (devicePath_.empty()) ADD_FAILURE() << "simulated probe: " << probe_->LastError();
}

SimOnPty::~SimOnPty() {
  probe_.reset();
  if (comNumber_ <= 0) return;
  if (savedConfigHome_) {
    ::setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

std::string SimOnPty::Spec(uint32_t speedBps) const {
  return "COM" + std::to_string(comNumber_) + " " + std::to_string(speedBps);
}

}  // namespace tarnlink::testing
