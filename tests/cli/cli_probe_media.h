#pragma once
// The simulated probe for tarnlink-cli runs, on UDP loopback or on a pty reached as COM7, with the
// channel options and the environment that reach it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink::testing {

enum class Medium { kUdp, kPty };
std::string MediumName(const ::testing::TestParamInfo<Medium>& info);

class CliProbeTest : public ::testing::TestWithParam<Medium> {
 protected:
  static constexpr int kCom = 7;

  void StartProbe(sim::ProbeConfig config = {});
  sim::SimProbe& probe();
  // --port/--speed/--address for this probe.
  std::vector<std::string> Channel() const;
  // The config home the child sees: an empty temporary one for UDP, the pty fixture's (with its
  // device map) for the pty.
  std::filesystem::path ConfigHome() const;
  // Runs tarnlink-cli with the channel options after args.
  CliRun Run(std::vector<std::string> args, std::string input = {}, bool withChannel = true);

 private:
  IsolatedConfig config_;
  std::optional<SimOnLoopback> udp_;
  std::optional<SimOnPty> pty_;
};

}  // namespace tarnlink::testing
