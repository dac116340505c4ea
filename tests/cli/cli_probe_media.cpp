/*
 * Starts the simulated probe on the medium the test parameter chooses and runs tarnlink-cli
 * against it as a child process. StartProbe fills exactly one of the two optionals, and probe(),
 * Channel(), ConfigHome() and Run all branch on which one holds a value, so StartProbe has to come
 * first. Run appends the channel options and hands the child its config home and standard input.
 */
#include "tests/cli/cli_probe_media.h"

#include <cstdlib>

namespace tarnlink::testing {

std::string MediumName(const ::testing::TestParamInfo<Medium>& info) {
  return info.param == Medium::kUdp ? "Udp" : "Pty";
}

void CliProbeTest::StartProbe(sim::ProbeConfig config) {
  if (GetParam() == Medium::kUdp) {
    udp_.emplace(std::move(config));
  } else {
    pty_.emplace(std::move(config), kCom);
  }
}

sim::SimProbe& CliProbeTest::probe() { return udp_ ? udp_->probe() : pty_->probe(); }

std::vector<std::string> CliProbeTest::Channel() const {
  if (udp_) return {"--port", "NETWORK", "--address", udp_->address()};
  return {"--port", "COM" + std::to_string(kCom), "--speed", "115200"};
}

std::filesystem::path CliProbeTest::ConfigHome() const {
  // For the pty medium the child shares this process's XDG_CONFIG_HOME rather than the isolated
  // one.
  if (pty_) return std::getenv("XDG_CONFIG_HOME");
  return config_.home();
}

CliRun CliProbeTest::Run(std::vector<std::string> args, std::string input, bool withChannel) {
  if (withChannel) {
    const auto channel = Channel();
    args.insert(args.end(), channel.begin(), channel.end());
  }
  CliEnv env;
  // Stored settings and the COM device map are looked up under this directory by the child.
  env.vars["XDG_CONFIG_HOME"] = ConfigHome().string();
  env.input = std::move(input);
  return RunCliProcess(args, env);
}

}  // namespace tarnlink::testing
