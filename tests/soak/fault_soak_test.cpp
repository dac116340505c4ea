// The short fault soak: a few whole Update sequences (the dialog's OpUpdate) against the
// simulated probe under each fault, each run in a child process, classified by the probe's flash.
// No run may crash or hang, and only the faults that the link's checks cannot see (two bit flips
// in one frame, late replies meeting lost requests) may leave a passed update with the wrong
// flash. scripts/soak runs the same with many more runs and prints the table.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "bench/bench_support.h"
#include "bench/soak.h"
#include "testkit/loopback.h"

namespace tarnlink::bench {
namespace {

enum class Expect {
  kAllExact,            // every run passes with the exact flash
  kExactOrFailed,       // runs may fail with a code and text, but none passes with the wrong flash
  kFailsCleanly,        // every run fails with -1201 and "Programming Firmware ... failed!"
  kNoCrashNoHang,       // the protocol allows silent corruption here; it is counted, not refused
  kRefusedIntact,       // every run refuses the file with -4003 before erasing; the working image stays
  kNeverMarkedCorrupt,  // runs may fail, but no image that differs from the file ends marked
};

struct SoakCase {
  const char* fault;  // the fault's name in SoakFaults
  int runs;
  Expect expect;
};

// The fault's name as a test name: its letters and digits, each word capitalised.
std::string CaseName(const ::testing::TestParamInfo<SoakCase>& info) {
  std::string name;
  bool wordStart = true;
  for (const char* p = info.param.fault; *p != '\0'; ++p) {
    const char c = *p;
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return name;
}

void PrintTo(const SoakCase& c, std::ostream* out) { *out << c.runs << "x " << c.fault; }

class FaultSoak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(FaultSoak, NoCrashNoHangNoSilentCorruption) {
  const SoakCase& c = GetParam();
  SoakSettings settings;
  settings.waitScale = 40;
  settings.imageBytes = 8 << 10;
  settings.udpAddress = testing::UniqueLoopbackAddress();
  const SoakFault* fault = nullptr;
  const std::vector<SoakFault> faults = SoakFaults(settings);
  for (const SoakFault& f : faults)
    if (f.name == c.fault) fault = &f;
  ASSERT_NE(fault, nullptr) << c.fault;

  TempDir dir;
  const FirmwareFile file = MakeFirmwareFile(dir.path(), settings.imageBytes);
  SoakTally tally;
  for (int run = 0; run < c.runs; ++run) {
    const RunResult result =
        RunSoak(*fault, 100 + static_cast<uint64_t>(run), settings, file.path.string(), ExpectedFlash(file));
    SCOPED_TRACE("run " + std::to_string(run) + ": " + OutcomeName(result.outcome) + " " +
                 std::to_string(result.code) + " " + result.status + " " + result.detail);
    tally.Add(result);
    EXPECT_NE(result.outcome, Outcome::kCrash);
    EXPECT_NE(result.outcome, Outcome::kHang);
    EXPECT_NE(result.outcome, Outcome::kWorkingImageLost);
    switch (c.expect) {
      case Expect::kAllExact:
        EXPECT_EQ(result.outcome, Outcome::kPassedExact);
        break;
      case Expect::kExactOrFailed:
        EXPECT_NE(result.outcome, Outcome::kSilentCorruption);
        if (result.outcome == Outcome::kFailed) {
          EXPECT_LT(result.code, 0);
          EXPECT_NE(result.status.find("failed"), std::string::npos);
        }
        break;
      case Expect::kFailsCleanly:
        EXPECT_EQ(result.outcome, Outcome::kFailed);
        EXPECT_EQ(result.code, -1201);
        EXPECT_EQ(result.status, "Programming Firmware ... failed!");
        break;
      case Expect::kNoCrashNoHang:
        break;
      case Expect::kRefusedIntact:
        EXPECT_EQ(result.outcome, Outcome::kFailed);
        EXPECT_EQ(result.code, -4003);
        EXPECT_EQ(result.status, "Invalid Firmware File!");
        break;
      case Expect::kNeverMarkedCorrupt:
        EXPECT_NE(result.outcome, Outcome::kSilentCorruption);
        EXPECT_NE(result.outcome, Outcome::kCorruptMarked);
        break;
    }
  }
  PrintSoakTable({tally}, stdout);
}

INSTANTIATE_TEST_SUITE_P(
    Udp, FaultSoak,
    ::testing::Values(SoakCase{"no fault, udp", 1, Expect::kAllExact},
                      SoakCase{"20% requests dropped, udp", 2, Expect::kExactOrFailed},
                      SoakCase{"20% replies dropped, udp", 2, Expect::kExactOrFailed},
                      SoakCase{"20% replies with stale sequence, udp", 2, Expect::kExactOrFailed},
                      SoakCase{"20% replies with wrong length, udp", 2, Expect::kExactOrFailed},
                      SoakCase{"20% requests answered by a notice first, udp", 2, Expect::kExactOrFailed},
                      SoakCase{"replies late past the time-out, udp", 1, Expect::kExactOrFailed},
                      SoakCase{"probe stops answering mid-file, udp", 1, Expect::kFailsCleanly},
                      SoakCase{"late replies and 20% requests dropped, udp", 1, Expect::kNoCrashNoHang},
                      SoakCase{"bad record mid-file, udp", 1, Expect::kRefusedIntact},
                      SoakCase{"oversize image, udp", 1, Expect::kRefusedIntact},
                      SoakCase{"failing header, udp", 1, Expect::kRefusedIntact}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Pty, FaultSoak,
    ::testing::Values(SoakCase{"no fault, pty", 1, Expect::kAllExact},
                      SoakCase{"20% replies with wrong length, pty", 1, Expect::kExactOrFailed},
                      SoakCase{"20% requests answered by a notice first, pty", 1, Expect::kExactOrFailed},
                      SoakCase{"1e-3 of line bytes corrupted, both ways, pty", 1, Expect::kNoCrashNoHang},
                      SoakCase{"1e-3 of line bytes corrupted, both ways, --verify, pty", 2,
                               Expect::kNeverMarkedCorrupt},
                      SoakCase{"bad record mid-file, pty", 1, Expect::kRefusedIntact}),
    CaseName);

}  // namespace
}  // namespace tarnlink::bench
