// The command line's status line: a redrawn bar on a terminal, a line per ten percent otherwise.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/progress_line.h"

namespace tarnlink::testing {
namespace {

using cli::ProgressLine;

// Each phase shows the loader's own percentage text; the numbers give the percentage, counting
// an empty phase as done and keeping counts too large to multiply by 100.
TEST(ProgressLineTest, PlainTextOfEachPhaseAndPercentage) {
  struct Case {
    ProgressPhase phase;
    uint64_t done;
    uint64_t total;
    const char* text;
  };
  const Case cases[] = {
      {ProgressPhase::kEraseFlash, 29, 68, "Erasing Flash ... ( 42% )"},
      {ProgressPhase::kEraseFirmware, 16, 16, "Erasing Firmware ... ( 100% )"},
      {ProgressPhase::kProgramFirmware, 1000, 1000, "Firmware: Programming Flash ... ( 100% )"},
      {ProgressPhase::kVerifyFlash, 0, 0, "Verifying Flash ... ( 100% )"},
      {ProgressPhase::kVerifyFlash, UINT64_MAX / 2, UINT64_MAX, "Verifying Flash ... ( 49% )"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    {
      ProgressLine line(out, false, [] { return uint64_t{0}; });
      line.Progress(c.phase, c.done, c.total);
    }
    EXPECT_EQ(out.str(), std::string(c.text) + "\n") << c.text;
  }
}

TEST(ProgressLineTest, PlainOutputHasOneLinePerTenPercentAndOtherTextsAsLines) {
  std::ostringstream out;
  uint64_t nowMs = 0;
  {
    ProgressLine line(out, false, [&] { return nowMs; });
    line.SetText("Verifying Flash ...");
    for (int percent = 1; percent <= 100; percent += 3) {
      nowMs += 10;
      line.Progress(ProgressPhase::kVerifyFlash, 10 * percent, 1000);  // bytes of 1000
    }
    line.Progress(ProgressPhase::kVerifyFlash, 1000, 1000);
    line.SetText("Verifying Flash ... passed!");
  }
  // 1, 4, ... 100 in steps of 3: the first text at or past each ten percent is written.
  EXPECT_EQ(out.str(),
            "Verifying Flash ...\n"
            "Verifying Flash ... ( 10% )  2.4 KB/s\n"  // 100 bytes in 40 ms
            "Verifying Flash ... ( 22% )  2.7 KB/s\n"
            "Verifying Flash ... ( 31% )  2.8 KB/s\n"
            "Verifying Flash ... ( 40% )  2.8 KB/s\n"
            "Verifying Flash ... ( 52% )  2.8 KB/s\n"
            "Verifying Flash ... ( 61% )  2.8 KB/s\n"
            "Verifying Flash ... ( 70% )  2.8 KB/s\n"
            "Verifying Flash ... ( 82% )  2.9 KB/s\n"
            "Verifying Flash ... ( 91% )  2.9 KB/s\n"
            "Verifying Flash ... ( 100% )  2.9 KB/s\n"  // 1000 bytes in 340 ms
            "Verifying Flash ... passed!\n");
}

TEST(ProgressLineTest, TerminalRedrawsOneBarPerPhase) {
  std::ostringstream out;
  uint64_t nowMs = 1000;
  ProgressLine line(out, true, [&] { return nowMs; });
  line.SetText("Erasing Firmware ...");
  nowMs += 500;
  line.Progress(ProgressPhase::kEraseFirmware, 8, 16);  // an erase moves no bytes: no rate
  nowMs += 500;
  line.Progress(ProgressPhase::kEraseFirmware, 16, 16);
  line.Progress(ProgressPhase::kProgramFirmware, 7, 100);
  line.SetText("Programming Firmware ... passed!");
  const std::string bar50 = "[" + std::string(15, '#') + std::string(15, '.') + "]";
  const std::string bar100 = "[" + std::string(30, '#') + "]";
  const std::string bar7 = "[" + std::string(2, '#') + std::string(28, '.') + "]";
  EXPECT_EQ(out.str(),
            "Erasing Firmware ...\n"
            "\rErasing Firmware ... " +
                bar50 +
                " 50%\x1b[K"
                "\rErasing Firmware ... " +
                bar100 +
                " 100%\x1b[K\n"
                "\rFirmware: Programming Flash ... " +
                bar7 +
                " 7%\x1b[K\n"
                "Programming Firmware ... passed!\n");
}

// Programming counts file bytes; its rate is in the data bytes they carry, as the command sets them.
TEST(ProgressLineTest, RateCountsThePhaseBytesGiven) {
  std::ostringstream out;
  uint64_t nowMs = 0;
  {
    ProgressLine line(out, false, [&] { return nowMs; });
    line.SetPhaseBytes(ProgressPhase::kProgramFirmware, 2048);
    line.SetText("Erasing Firmware ...");
    nowMs += 1000;
    line.Progress(ProgressPhase::kProgramFirmware, 5000, 10000);  // half the file: 1 KB of data
  }
  EXPECT_EQ(out.str(), "Erasing Firmware ...\nFirmware: Programming Flash ... ( 50% )  1.0 KB/s\n");
}

}  // namespace
}  // namespace tarnlink::testing
