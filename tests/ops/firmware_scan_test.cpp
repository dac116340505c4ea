// A firmware file judged offline: the first bad line is named with the true cause, in the words
// tarnlink-cli's info and update show.
#include "ops/firmware_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "firmware/program.h"
#include "loader/flash_ops.h"
#include "testkit/temp_dir.h"
#include "tools/mkfw.h"

namespace tarnlink {
namespace {

std::string ValidText() {
  mkfw::ImageOptions options;
  options.imageBytes = 16 * 1024;
  return SrecFileText(mkfw::MakeFirmwareImage(options), kFirmwareAddress, SrecFormat{}, "scan test",
                      kMinFirmwareFileBytes);
}

// The text with line `number` (1-based, counting CR LF lines) replaced by `line` (its line end included).
std::string WithLine(std::string text, int number, const std::string& line) {
  size_t start = 0;
  for (int i = 1; i < number; ++i) start = text.find('\n', start) + 1;
  const size_t end = text.find('\n', start) + 1;
  return text.replace(start, end - start, line);
}

TEST(ScanFirmwareFile, NamesTheTrueCauseOfTheFirstBadLine) {
  const std::string good = ValidText();
  std::string noLineEnd = good;
  noLineEnd.resize(noLineEnd.size() - 2);  // the end record loses its CR LF
  const size_t lastLine = std::count(good.begin(), good.end(), '\n');
  // A gzip file's first bytes, and no line end for far more than a line holds.
  std::string binary = "\x1F\x8B\x08\x08";
  for (int i = 0; i < 4000; ++i) binary += static_cast<char>('A' + i % 23);
  const struct {
    const char* what;
    std::string text;
    uint64_t line;
    std::string reason;
  } cases[] = {
      // ':' reads as a digit of value 0: the record is refused for its checksum alone.
      {"a colon among the digits and a wrong checksum", WithLine(good, 5, "S1071000:1020304DF\r\n"), 5,
       "checksum mismatch"},
      {"a 520-character line mid-file", WithLine(good, 7, std::string(520, '0') + "\r\n"), 7,
       "the line is too long: 520 characters, at most 518 fit before its line end"},
      {"a binary file", binary + good, 1, "not a text file: byte 0x1F at character 1"},
      {"a NUL inside a record",
       WithLine(good, 3,
                std::string("S1071000\0"
                            "1020304DE\r\n",
                            20)),
       3, "not a text file: byte 0x00 at character 9"},
      {"the last line has no line end", noLineEnd, lastLine, "the last line has no line end"},
      {"a Ctrl-Z inside a line", WithLine(good, 4, "S107\x1A\r\n"), 4,
       "the last line has no line end: a Ctrl-Z (0x1A) ends the file after character 4"},
      {"a letter beyond F", WithLine(good, 6, "S10710000102030GDE\r\n"), 6,
       "character 'G' is not hexadecimal"},
      {"an empty line", WithLine(good, 2, "\r\n"), 2, "empty line"},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FwReader reader;
    const FirmwareScan scan = ScanFirmwareFile(reader, dir.WriteFile("bad.srec", c.text));
    ASSERT_TRUE(scan.opened);
    EXPECT_FALSE(scan.Acceptable());
    EXPECT_EQ(scan.LineNumberBad(), c.line);
    EXPECT_EQ(scan.badLineReason, c.reason);
    EXPECT_EQ(scan.Problem(), "line " + std::to_string(c.line) + " is not a valid record (" + c.reason + ")");
  }
}

}  // namespace
}  // namespace tarnlink
