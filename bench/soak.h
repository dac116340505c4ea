#pragma once
// The fault soak: the dialog's whole Update (OpUpdate: the file check, FwProgramFile, an optional
// verify before the marker, then Loader::Identify) run again and again
// against the simulated probe under one fault at a time, each run in a child process of its own so
// that a crash or a hang is seen and counted instead of ending the soak. Each run is classified
// by comparing the probe's flash with the file's data.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/sim_probe.h"

namespace tarnlink::bench {

enum class Outcome {
  kPassedExact,       // both passed and the firmware region holds the file's data and the marker
  kFailed,            // a non-zero code, with the status text it left
  kSilentCorruption,  // both passed, but the flash differs from the file
  kCrash,             // the run died
  kHang,              // the link went quiet longer than its own bounds allow
  kWorkingImageLost,  // a file that had to be refused changed the working image the probe held
  kCorruptMarked,     // a failed update left flash that differs from the file marked valid
};

// The file a row programs: the good image, or one that must be refused before anything is erased.
enum class SoakFile { kGood, kBadRecordMidFile, kOversizeImage, kFailingHeader };

struct SoakFault {
  std::string name;
  bool serial = false;              // the pty (else UDP loopback)
  sim::Faults probe;                // what the simulated probe does wrong
  double toolLineFlips = 0;         // serial: per byte the tool sends, one bit flipped on the way
  SoakFile file = SoakFile::kGood;  // not kGood: the probe holds the good image, marked, first
  bool verify = false;              // the image is read back before its marker
};

struct SoakSettings {
  // The tool's waits run this many times faster than real time. On the serial line at most
  // kMaxSerialWaitScale: a read of the system's port waits up to 110 ms of real time, and the
  // shortest reply time-out there (431 ms) must stay longer than that, as it is on a real line.
  unsigned waitScale = 10;
  uint32_t imageBytes = 64 << 10;  // firmware image size; the file is at least the tool's minimum
  std::string udpAddress;          // where the simulated probe serves UDP (127.0.0.0/8)
  bool verbose = false;            // the probe's log and the tool's frames on standard error
};

inline constexpr unsigned kMaxSerialWaitScale = 3;
unsigned WaitScale(const SoakSettings& settings, bool serial);

// The faults the soak runs, with delays chosen against the tool's time-outs at this wait scale.
std::vector<SoakFault> SoakFaults(const SoakSettings& settings);

struct RunResult {
  Outcome outcome = Outcome::kCrash;
  int code = 0;        // FwProgramFile's result, else Loader::Identify's
  std::string status;  // the last status text; for a failed Loader::Identify its code
  std::string detail;  // crash: the signal or exit code; hang: the quiet time
  double seconds = 0;
};

// One Update sequence under the fault, seeded, in a child process.
RunResult RunSoak(const SoakFault& fault, uint64_t seed, const SoakSettings& settings,
                  const std::string& firmwarePath, const std::vector<uint8_t>& expectedFlash);

// The counts of one fault over many runs.
struct SoakTally {
  std::string fault;
  int runs = 0;
  std::map<Outcome, int> counts;
  std::map<std::string, int> failures;  // "code text" -> runs
  double seconds = 0;
  void Add(const RunResult& result);
};

void PrintSoakTable(const std::vector<SoakTally>& tallies, std::FILE* out);
const char* OutcomeName(Outcome outcome);

}  // namespace tarnlink::bench
