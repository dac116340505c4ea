// tarnlink-soak: the fault soak's table. scripts/soak builds and runs it.
//
//   tarnlink-soak [--runs N] [--scale S] [--image-kib K] [--only TEXT] [--verbose]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/soak.h"

using namespace tarnlink::bench;

// Each flag that takes a value consumes it through the ++i at the end of the loop, and --verbose
// skips that step with continue. A value flag given last, without a value, falls to the usage
// branch just like an unknown flag, and the program exits with 2.
int main(int argc, char** argv) {
  int runs = 10;
  SoakSettings settings;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--runs" && value) {
      // std::atoi gives 0 for text that is not a number, and a zero or negative count leaves every
      // row with no runs.
      runs = std::atoi(value);
    } else if (arg == "--scale" && value) {
      // This value is clamped to at least 1. WaitScale then caps the serial rows at
      // kMaxSerialWaitScale, so "--scale 10" runs 10x on UDP and 3x on the pty.
      settings.waitScale = static_cast<unsigned>(std::max(1, std::atoi(value)));
    } else if (arg == "--image-kib" && value) {
      // For example, "--image-kib 8" gives 8192 bytes, and 0 or text that is not a number gives
      // 1024.
      settings.imageBytes = static_cast<uint32_t>(std::max(1, std::atoi(value))) * 1024;
    } else if (arg == "--verbose") {
      settings.verbose = true;
      continue;
    } else if (arg == "--only" && value) {
      only = value;
    } else {
      std::fprintf(stderr,
                   "usage: tarnlink-soak [--runs N] [--scale S] [--image-kib K] [--only TEXT] [--verbose]\n");
      return 2;
    }
    ++i;
  }
  settings.udpAddress = UniqueLoopbackAddress();

  TempDir dir;
  const FirmwareFile file = MakeFirmwareFile(dir.path(), settings.imageBytes);
  const std::vector<uint8_t> expected = ExpectedFlash(file);
  std::printf(
      "== %d runs per fault, %u KiB image (%llu byte file); the tool's waits run %ux (udp) and %ux (pty) "
      "faster than real time\n",
      runs, settings.imageBytes / 1024, static_cast<unsigned long long>(file.fileBytes),
      WaitScale(settings, false), WaitScale(settings, true));
  std::fflush(stdout);

  std::vector<SoakTally> tallies;
  bool clean = true;
  for (const SoakFault& fault : SoakFaults(settings)) {
    if (!only.empty() && fault.name.find(only) == std::string::npos) continue;
    SoakTally tally;
    tally.fault = fault.name;
    for (int run = 0; run < runs; ++run) {
      // The seed depends only on the run index, so run k of every row uses seed 1000 + k, and a
      // row can be repeated with the same faults.
      const RunResult result =
          RunSoak(fault, 1000 + static_cast<uint64_t>(run), settings, file.path, expected);
      tally.Add(result);
      std::fprintf(stderr, "%s #%d: %s %d %s (%.1f s)\n", fault.name.c_str(), run,
                   OutcomeName(result.outcome), result.code,
                   result.outcome == Outcome::kFailed ? result.status.c_str() : result.detail.c_str(),
                   result.seconds);
    }
    // Only crashes and hangs make the exit status 1. Failures, silent corruption, lost images and
    // corrupt-marked runs appear in the table but leave it at 0. operator[] inserts zero counts,
    // which PrintSoakTable reads as 0.
    clean = clean && tally.counts[Outcome::kCrash] == 0 && tally.counts[Outcome::kHang] == 0;
    tallies.push_back(tally);
  }
  PrintSoakTable(tallies, stdout);
  return clean ? 0 : 1;
}
