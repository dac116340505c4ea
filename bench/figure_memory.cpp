// Figure 4: peak memory (the kernel's maxrss of each process) of tarnix-sim serving a whole update
// and of the update run itself, each beside an idle process of the same executable.
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "bench/bench_support.h"
#include "bench/child_process.h"
#include "bench/figures.h"
#include "bench/table_text.h"
#include "sim/flash_model.h"

namespace tarnlink::bench {
namespace {

constexpr uint32_t kImageBytes = 1 << 20;
// Serving an update adds frame and reply buffers to what the simulator holds from its start (its
// 4 MiB flash included); the update run adds the file's blocks (read once, before anything is
// erased: 1 MiB of data), a 64 KiB read buffer and a few frame buffers to an idle process of the
// same executable.
constexpr long kSimAllowanceKiB = 2048;
constexpr long kUpdateAllowanceKiB = 2048;

// Runs one of this executable's child commands, which print their own peak memory last.
long ChildPeakKiB(const std::vector<std::string>& argv, bool* passed) {
  ChildProcess child;
  if (!child.Start(argv)) return 0;
  std::string line, last;
  while (child.ReadLine(line, 300)) last = line;
  const ChildEnd end = child.Wait(30);
  if (passed != nullptr) *passed = end.exited && end.exitCode == 0;
  return last.rfind(kPeakLinePrefix, 0) == 0 ? std::atol(last.c_str() + std::strlen(kPeakLinePrefix)) : 0;
}

Row MemoryRow(const std::string& what, long peakKiB, long idleKiB, long allowanceKiB,
              const std::string& note) {
  std::string growth = KiB(peakKiB - idleKiB);
  growth.insert(growth.begin(), '+');
  std::string target = KiB(allowanceKiB);
  target.insert(0, "<= idle + ");
  return Row{what,   KiB(peakKiB), KiB(idleKiB) + " idle",
             growth, target,       peakKiB > 0 && peakKiB - idleKiB <= allowanceKiB,
             note};
}

}  // namespace

std::vector<Row> FigureMemory(const char* self) {
  TempDir dir;
  const FirmwareFile file = MakeFirmwareFile(dir.path(), kImageBytes);
  const std::string address = UniqueLoopbackAddress();

  ChildProcess sim;
  std::string line;
  if (!sim.Start({TARNLINK_SIM_EXE, "--udp=" + address}) || !sim.ReadLine(line, 10)) {
    return {Row{"4 peak memory", "", "", "", "", false, "tarnix-sim did not start"}};
  }
  const long simIdle = PeakRssKiB(sim.pid());
  bool passed = false;
  const long toolIdle = ChildPeakKiB({self, kIdleChildCommand}, nullptr);
  const long toolPeak =
      ChildPeakKiB({self, kUpdateChildCommand, "NETWORK " + address, file.path.string()}, &passed);
  const long simPeak = PeakRssKiB(sim.pid());
  sim.Signal(SIGTERM);
  sim.Wait(30);

  return {MemoryRow("4 peak memory of tarnix-sim", simPeak, simIdle, kSimAllowanceKiB,
                    "after serving the update below, against itself just started (flash included)"),
          MemoryRow("4 peak memory of a whole update run", toolPeak, toolIdle, kUpdateAllowanceKiB,
                    std::string("Link::Open, FwProgramPath (1 MiB data), Loader::Identify") +
                        (passed ? ", passed" : ", THE UPDATE FAILED") +
                        "; idle: the same executable doing nothing")};
}

}  // namespace tarnlink::bench
