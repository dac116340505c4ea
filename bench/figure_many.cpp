// Figure 6: a production line updating eight probes side by side, one tarnlink-cli per port.
// Eight tarnix-sim processes on eight ptys, each paced at 115200 bit/s both ways; the tools
// together must take no longer than one update alone, and little of the machine.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/child_process.h"
#include "bench/figures.h"
#include "bench/table_text.h"

namespace tarnlink::bench {
namespace {

constexpr int kProbes = 8;
constexpr uint32_t kImageBytes = 48 << 10;
constexpr double kUpdateTimeoutSeconds = 120;

struct Probe {
  ChildProcess sim;
  std::string device;
};

// Starts the update on the probe's device path; its text goes nowhere, its JSON to the pipe.
bool StartUpdate(ChildProcess& tool, const Probe& probe, const FirmwareFile& file) {
  const std::string command = std::string("exec '") + TARNLINK_CLI_EXE + "' update '" + file.path.string() +
                              "' --force --json --attempts 1 --speed 115200 --port '" + probe.device +
                              "' 2>/dev/null";
  return tool.Start({"/bin/sh", "-c", command});
}

struct Batch {
  double wallSeconds = 0;
  double cpuSeconds = 0;  // all the tools' user and system time
  int passed = 0;
};

Batch RunBatch(std::vector<std::unique_ptr<Probe>>& probes, size_t count, const FirmwareFile& file) {
  Batch batch;
  std::vector<std::unique_ptr<ChildProcess>> tools;
  const double start = WallSeconds();
  for (size_t i = 0; i < count; ++i) {
    tools.push_back(std::make_unique<ChildProcess>());
    if (!StartUpdate(*tools.back(), *probes[i], file)) tools.pop_back();
  }
  for (auto& tool : tools) {
    const ChildEnd end = tool->Wait(kUpdateTimeoutSeconds);
    batch.cpuSeconds += end.cpuSeconds;
    if (end.exited && end.exitCode == 0) ++batch.passed;
  }
  batch.wallSeconds = WallSeconds() - start;
  return batch;
}

}  // namespace

std::vector<Row> FigureManyProbes() {
  TempDir dir;
  const FirmwareFile file = MakeFirmwareFile(dir.path(), kImageBytes, 9);
  std::vector<std::unique_ptr<Probe>> probes;
  for (int i = 0; i < kProbes; ++i) {
    auto probe = std::make_unique<Probe>();
    std::string line;
    if (!probe->sim.Start({TARNLINK_SIM_EXE, "--pty", "--speed", "115200", "--pace-requests", "--serial",
                           "RIG0000" + std::to_string(i)}) ||
        !probe->sim.ReadLine(line, 10) || line.rfind("pty ", 0) != 0)
      return {Row{"6 eight updates at once", "", "", "", "", false, "tarnix-sim did not start on a pty"}};
    probe->device = line.substr(4);
    probes.push_back(std::move(probe));
  }

  const Batch one = RunBatch(probes, 1, file);
  const Batch all = RunBatch(probes, kProbes, file);
  const double ratio = one.wallSeconds > 0 ? all.wallSeconds / one.wallSeconds : 0;
  const double share = all.wallSeconds > 0 ? all.cpuSeconds / all.wallSeconds : 1;
  const bool passed = one.passed == 1 && all.passed == kProbes;
  char note[160];
  std::snprintf(note, sizeof note, "%d of %d updates passed; %u KiB images, tarnlink-cli per /dev/pts port",
                all.passed, kProbes, kImageBytes >> 10);
  char cpu[64];
  std::snprintf(cpu, sizeof cpu, "%.3f s CPU", all.cpuSeconds);
  return {
      Row{"6 eight paced serial updates at once, wall", Seconds(all.wallSeconds),
          Seconds(one.wallSeconds) + " one alone", Ratio(ratio), "<= 1.05x",
          passed && ratio > 0 && ratio <= 1.05, note},
      Row{"6 the eight tools' CPU time", cpu, Seconds(all.wallSeconds) + " wall", Percent(share),
          "<= 10% of one core", passed && share <= 0.10,
          "user and system time of the eight tarnlink-cli processes"},
  };
}

}  // namespace tarnlink::bench
