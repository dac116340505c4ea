#pragma once
// The simulated probe on a thread of the test, on one of the two media.
//
//   SimOnLoopback sim;                        // UDP port 2001 of a fresh 127.x.y.z
//   LinkOpen(sim.Spec());                     // "NETWORK 127.x.y.z"
//
//   SimOnPty sim(config, 7);                  // a pty, linked as ports/COM7 in a temporary
//   LinkOpen(sim.Spec(115200));               // XDG_CONFIG_HOME: "COM7 115200"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/sim_probe.h"
#include "tests/support/temp_dir.h"

namespace tarnlink::testing {

class SimOnLoopback {
 public:
  // Starts the probe on UniqueLoopbackAddress() port 2001; a failed start fails the test.
  explicit SimOnLoopback(sim::ProbeConfig config = {});

  sim::SimProbe& probe() { return *probe_; }
  sim::SimProbe* operator->() { return probe_.get(); }
  const std::string& address() const { return address_; }
  std::string Spec() const { return "NETWORK " + address_; }

 private:
  std::string address_;
  std::unique_ptr<sim::SimProbe> probe_;
};

class SimOnPty {
 public:
  // Starts the probe on a new pty. With comNumber > 0 the per-user port map is moved to a
  // temporary XDG_CONFIG_HOME (put back at the end) and ports/COMn leads to the pty.
  explicit SimOnPty(sim::ProbeConfig config = {}, int comNumber = 7);
  ~SimOnPty();
  SimOnPty(const SimOnPty&) = delete;
  SimOnPty& operator=(const SimOnPty&) = delete;

  sim::SimProbe& probe() { return *probe_; }
  sim::SimProbe* operator->() { return probe_.get(); }
  const std::string& devicePath() const { return devicePath_; }
  int comNumber() const { return comNumber_; }
  // "COMn speed", the ChannelSpec that reaches this probe (needs comNumber > 0).
  std::string Spec(uint32_t speedBps) const;

 private:
  int comNumber_;
  TempDir configHome_;
  std::optional<std::string> savedConfigHome_;
  std::unique_ptr<sim::SimProbe> probe_;
  std::string devicePath_;
};

}  // namespace tarnlink::testing
