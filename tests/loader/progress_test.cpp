// The percentage texts of long operations and their one shared last percentage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/flash_ops.h"
#include "testkit/recording_status.h"

namespace tarnlink {
namespace {

using testing::RecordingStatus;

class ProgressTest : public ::testing::Test {
 protected:
  RecordingStatus status_;
};

// Builds the exact text expected for each percentage, as prefix " ( " p "% )".
std::vector<std::string> PercentTexts(const char* prefix, const std::vector<int>& percents) {
  std::vector<std::string> texts;
  for (int p : percents) texts.push_back(std::string(prefix) + " ( " + std::to_string(p) + "% )");
  return texts;
}

// With 68 steps each step moves the percentage by at least one, so every call writes a text; step
// 3 gives 300 / 68 = 4, rounded down.
TEST_F(ProgressTest, SixtyEightStepsRewriteTheTextEveryStep) {
  for (uint32_t step = 1; step <= 68; ++step) {
    ProgressReporter(68, step, "Erasing Flash ... ( %u%% )", status_);
  }
  ASSERT_EQ(status_.Texts().size(), 68u);
  EXPECT_EQ(status_.Texts().front(), "Erasing Flash ... ( 1% )");
  EXPECT_EQ(status_.Texts()[2], "Erasing Flash ... ( 4% )");
  EXPECT_EQ(status_.Texts().back(), "Erasing Flash ... ( 100% )");
}

// Step k shows 100 * k / 16 rounded down, so step 1 shows 6 and step 4 shows 25.
TEST_F(ProgressTest, SixteenStepsShowTheirPercentages) {
  for (uint32_t step = 1; step <= 16; ++step) {
    ProgressReporter(16, step, "Erasing Firmware ... ( %u%% )", status_);
  }
  EXPECT_EQ(status_.Texts(), PercentTexts("Erasing Firmware ...",
                                          {6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93, 100}));
}

// Steps 10, 15 and 19 of 1000 all round to 1%, so only step 10 writes; step 20 brings 2%.
TEST_F(ProgressTest, AnUnchangedPercentageDoesNotRewriteTheLine) {
  ProgressReporter(1000, 10, "Firmware: Programming Flash ... ( %u%% )", status_);
  ProgressReporter(1000, 15, "Firmware: Programming Flash ... ( %u%% )", status_);
  ProgressReporter(1000, 19, "Firmware: Programming Flash ... ( %u%% )", status_);
  ProgressReporter(1000, 20, "Firmware: Programming Flash ... ( %u%% )", status_);
  EXPECT_EQ(status_.Texts(), PercentTexts("Firmware: Programming Flash ...", {1, 2}));
}

// The last percentage is shared by every operation on a line and never reset between them: a programming
// run that stopped at 6% hides the first text of the following firmware erase.
TEST_F(ProgressTest, TheLastPercentageIsSharedAcrossOperations) {
  ProgressReporter(1000, 60, "Firmware: Programming Flash ... ( %u%% )", status_);
  // 1 of 16 is 6%, the same as the 6% the programming run left, so this call writes nothing.
  ProgressReporter(16, 1, "Erasing Firmware ... ( %u%% )", status_);
  EXPECT_EQ(status_.Current(), "Firmware: Programming Flash ... ( 6% )");
  ProgressReporter(16, 2, "Erasing Firmware ... ( %u%% )", status_);
  EXPECT_EQ(status_.Texts(), std::vector<std::string>(
                                 {"Firmware: Programming Flash ... ( 6% )", "Erasing Firmware ... ( 12% )"}));
}

// 5 of 1000 rounds down to 0%, which is never written on a fresh line.
TEST_F(ProgressTest, AtProgramStartZeroPercentIsNotShown) {
  ProgressReporter(1000, 5, "x %u%%", status_);
  EXPECT_TRUE(status_.Texts().empty());
}

// The percentage must be computed wider than 32 bits: 42949673 * 100 is 4294967300, just over
// 0xFFFFFFFF, giving 1%. A total of 0 reports 100%.
TEST_F(ProgressTest, PercentageDoesNotOverflowForLargeTotals) {
  struct Case {
    uint32_t total, step;
    const char* text;
  };
  const Case cases[] = {
      {4000000000u, 2000000000u, "50%"},  // step * 100 is far beyond 32 bits
      {0xFFFFFFFFu, 0xFFFFFFFFu, "100%"},
      {0xFFFFFFFFu, 42949673u, "1%"},
      {16, 16, "100%"},
      {68, 1, "1%"},
      {0, 0, "100%"},  // nothing to do counts as done
  };
  for (const Case& c : cases) {
    status_.Clear();
    ProgressReporter(c.total, c.step, "%u%%", status_);
    ASSERT_EQ(status_.Texts().size(), 1u) << c.total << " " << c.step;
    EXPECT_EQ(status_.Current(), c.text) << c.total << " " << c.step;
  }
}

// 2 of 4 is 50%, and cutting at 79 characters leaves the 75-character prefix plus " ( 5".
TEST_F(ProgressTest, TextIsCutAtSeventyNineCharacters) {
  const std::string longPrefix(75, 'x');
  ProgressReporter(4, 2, (longPrefix + " ( %u%% )").c_str(), status_);
  EXPECT_EQ(status_.Current(), longPrefix + " ( 5");
  EXPECT_EQ(status_.Current().size(), 79u);

  // The cut also applies when the placeholder itself falls past character 79, leaving only 79
  // 'y's.
  const std::string veryLong(200, 'y');
  ProgressReporter(4, 3, (veryLong + "%u").c_str(), status_);
  EXPECT_EQ(status_.Current(), std::string(79, 'y'));
}

// Long operations report numbers; the line's default shows each phase's own percentage text.
TEST_F(ProgressTest, EachPhaseShowsItsOwnPercentageText) {
  // Progress maps each phase to its own text and derives the percentage from done and total: 34 of
  // 68 is 50, 12 of 16 is 75, 900000 of 1000000 is 90.
  status_.Progress(ProgressPhase::kEraseFlash, 34, 68);
  status_.Progress(ProgressPhase::kEraseFirmware, 12, 16);
  status_.Progress(ProgressPhase::kProgramFirmware, 900000, 1000000);
  status_.Progress(ProgressPhase::kVerifyFlash, 1, 1);
  // 2^62 of 2^62 is again 100%, equal to the previous call's, so it adds no fifth text.
  status_.Progress(ProgressPhase::kProgramFirmware, 1ull << 62, 1ull << 62);  // no overflow
  EXPECT_EQ(
      status_.Texts(),
      std::vector<std::string>({"Erasing Flash ... ( 50% )", "Erasing Firmware ... ( 75% )",
                                "Firmware: Programming Flash ... ( 90% )", "Verifying Flash ... ( 100% )"}));
}

TEST_F(ProgressTest, OnlyThePercentagePlaceholderIsReplaced) {
  // Only %u takes the percentage (1 of 2 is 50) and %% becomes %; %s, %d and a lone % stay as
  // written.
  ProgressReporter(2, 1, "%s %d %u%% %", status_);
  EXPECT_EQ(status_.Current(), "%s %d 50% %");
}

}  // namespace
}  // namespace tarnlink
