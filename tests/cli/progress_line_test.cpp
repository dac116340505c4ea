// The command line's status line: a redrawn bar on a terminal, a line per ten percent otherwise.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/progress_line.h"

namespace tarnlink::testing {
namespace {

using cli::ProgressLine;

TEST(ProgressLineTest, SplitsPercentTexts) {
  struct Case {
    const char* text;
    bool split;
    const char* label;
    uint64_t percent;
  };
  const Case cases[] = {
      {"Erasing Flash ... ( 42% )", true, "Erasing Flash ...", 42},
      {"Firmware: Programming Flash ... ( 100% )", true, "Firmware: Programming Flash ...", 100},
      {"Erasing Firmware ... ( 0% )", true, "Erasing Firmware ...", 0},
      {"Erasing Flash passed! (CRC=4660)", false, "", 0},
      {"Erasing Flash ... ( x% )", false, "", 0},
      {"Erasing Flash ... ( % )", false, "", 0},
      {"% )", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string label;
    uint64_t percent = 0;
    EXPECT_EQ(cli::SplitPercentText(c.text, label, percent), c.split) << c.text;
    if (c.split) {
      EXPECT_EQ(label, c.label);
      EXPECT_EQ(percent, c.percent);
    }
  }
}

TEST(ProgressLineTest, PlainOutputHasOneLinePerTenPercentAndOtherTextsAsLines) {
  std::ostringstream out;
  uint64_t nowMs = 0;
  {
    ProgressLine line(out, false, [&] { return nowMs; });
    line.SetWorkBytes("Copying ...", 1000);
    line.SetText("Copying ...");
    for (int percent = 1; percent <= 100; percent += 3) {
      nowMs += 10;
      line.SetText("Copying ... ( " + std::to_string(percent) + "% )");
    }
    line.SetText("Copying ... ( 100% )");
    line.SetText("Copying ... passed!");
  }
  // 1, 4, ... 100 in steps of 3: the first text at or past each ten percent is written.
  EXPECT_EQ(out.str(),
            "Copying ...\n"
            "Copying ... ( 10% )  2.4 KB/s\n"  // 100 bytes in 40 ms
            "Copying ... ( 22% )  2.7 KB/s\n"
            "Copying ... ( 31% )  2.8 KB/s\n"
            "Copying ... ( 40% )  2.8 KB/s\n"
            "Copying ... ( 52% )  2.8 KB/s\n"
            "Copying ... ( 61% )  2.8 KB/s\n"
            "Copying ... ( 70% )  2.8 KB/s\n"
            "Copying ... ( 82% )  2.9 KB/s\n"
            "Copying ... ( 91% )  2.9 KB/s\n"
            "Copying ... ( 100% )  2.9 KB/s\n"  // 1000 bytes in 340 ms
            "Copying ... passed!\n");
}

TEST(ProgressLineTest, TerminalRedrawsOneBarPerPhase) {
  std::ostringstream out;
  uint64_t nowMs = 1000;
  ProgressLine line(out, true, [&] { return nowMs; });
  line.SetWorkBytes("Erasing Firmware ...", 1 << 20);
  line.SetText("Erasing Firmware ...");
  nowMs += 500;
  line.SetText("Erasing Firmware ... ( 50% )");
  nowMs += 500;
  line.SetText("Erasing Firmware ... ( 100% )");
  line.SetText("Firmware: Programming Flash ... ( 7% )");
  line.SetText("Programming Firmware ... passed!");
  const std::string bar50 = "[" + std::string(15, '#') + std::string(15, '.') + "]";
  const std::string bar100 = "[" + std::string(30, '#') + "]";
  const std::string bar7 = "[" + std::string(2, '#') + std::string(28, '.') + "]";
  EXPECT_EQ(out.str(),
            "Erasing Firmware ...\n"
            "\rErasing Firmware ... " + bar50 + " 50%  1.0 MB/s\x1b[K"
            "\rErasing Firmware ... " + bar100 + " 100%  1.0 MB/s\x1b[K\n"
            "\rFirmware: Programming Flash ... " + bar7 + " 7%\x1b[K\n"
            "Programming Firmware ... passed!\n");
}

}  // namespace
}  // namespace tarnlink::testing
