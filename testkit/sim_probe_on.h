#pragma once
// The simulated probe on a thread of the caller, on one of the two media.
//
//   SimProbeOnLoopback sim;                   // UDP port 2001 of a fresh 127.x.y.z
//   link.Open(sim.Spec());                    // "NETWORK 127.x.y.z"
//
//   SimProbeOnPty sim(config, 7);             // a pty, linked as ports/COM7 in a temporary
//   link.Open(sim.Spec(115200));              // XDG_CONFIG_HOME: "COM7 115200"
//
// A probe that could not start says so through ok() and LastError(); the test suite's own
// fixtures (tests/support) turn that into a failed test.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/sim_probe.h"
#include "testkit/config_home.h"
#include "testkit/temp_dir.h"

namespace tarnlink::testing {

class SimProbeOnLoopback {
 public:
  // Starts the probe on UniqueLoopbackAddress() port 2001.
  explicit SimProbeOnLoopback(sim::ProbeConfig config = {});
  SimProbeOnLoopback(const SimProbeOnLoopback&) = delete;
  SimProbeOnLoopback& operator=(const SimProbeOnLoopback&) = delete;

  bool ok() const { return started_; }
  std::string LastError() const { return probe_->LastError(); }
  sim::SimProbe& probe() { return *probe_; }
  sim::SimProbe* operator->() { return probe_.get(); }
  const std::string& address() const { return address_; }
  std::string Spec() const { return "NETWORK " + address_; }

 private:
  std::string address_;
  std::unique_ptr<sim::SimProbe> probe_;
  bool started_ = false;
};

class SimProbeOnPty {
 public:
  // Starts the probe on a new pty. With comNumber > 0 the per-user port map is moved to a
  // temporary XDG_CONFIG_HOME (put back at the end) and ports/COMn leads to the pty.
  explicit SimProbeOnPty(sim::ProbeConfig config = {}, int comNumber = 7);
  SimProbeOnPty(const SimProbeOnPty&) = delete;
  SimProbeOnPty& operator=(const SimProbeOnPty&) = delete;

  bool ok() const { return !devicePath_.empty(); }
  std::string LastError() const { return probe_->LastError(); }
  sim::SimProbe& probe() { return *probe_; }
  sim::SimProbe* operator->() { return probe_.get(); }
  const std::string& devicePath() const { return devicePath_; }
  int comNumber() const { return comNumber_; }
  // "COMn speed", the ChannelSpec that reaches this probe (needs comNumber > 0).
  std::string Spec(uint32_t speedBps) const;

 private:
  int comNumber_;
  TempDir configDir_;
  std::optional<ConfigHomeScope> configHome_;
  // Declared after the config home: the probe stops (and removes its ports/COMn link) while the
  // temporary folder is still the current one.
  std::unique_ptr<sim::SimProbe> probe_;
  std::string devicePath_;
};

}  // namespace tarnlink::testing
