/*
 * Tests FwTextFile, which reads a firmware file line by line through a buffer: CR LF becomes LF, a
 * lone CR stays, Ctrl-Z ends the file, and a line longer than the line buffer comes out in pieces
 * of kLineBufferChars - 1 characters. ReadLines collects each line with PositionBytes, the count
 * of raw bytes consumed so far, together with the status that stopped it. A character-at-a-time
 * model checks the buffered reader on long random files. Further tests cover read failures that
 * persist, refused opens and reopening.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "firmware/srec.h"
#include "testkit/temp_dir.h"
#include "tests/firmware/srec_test_util.h"

namespace tarnlink {
namespace {

using testing::FailingTextFile;
using testing::TempDir;
using Lines = std::vector<std::pair<std::string, uint64_t>>;  // each line with the position after it

// Stops at the first status other than kLine; kEnd and kError both end the list, and last tells
// them apart.
Lines ReadLines(FwTextFile& file, FwLineRead* last = nullptr) {
  Lines lines;
  std::string line;
  FwLineRead read;
  while ((read = file.ReadLine(line)) == FwLineRead::kLine) lines.emplace_back(line, file.PositionBytes());
  if (last != nullptr) *last = read;
  return lines;
}

// EXPECT rather than ASSERT because gtest's ASSERT macros only work in void functions; LengthBytes
// must report exactly the number of bytes written.
Lines ReadFileLines(const std::string& bytes, FwLineRead* last = nullptr) {
  TempDir dir;
  FwTextFile file;
  EXPECT_TRUE(file.Open(dir.WriteFile("f", bytes)));
  EXPECT_EQ(file.LengthBytes(), bytes.size());
  return ReadLines(file, last);
}

// A piece holds at most 519 characters. 518 characters and a CR LF make a 519-character line
// ending in LF, while 519 characters leave the LF to the next read. 1200 characters plus an LF
// come out as 519, 519, and 162 followed by the LF, at positions 519, 1038 and 1201. Positions
// count raw bytes, so a CR LF advances them by two.
TEST(FwTextFile, LineEndsAndControlCharacters) {
  const std::string s518(518, 's');
  const std::string s519(519, 's');
  const struct {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"LF lines", "ab\ncd\n", {{"ab\n", 3}, {"cd\n", 6}}},
      {"CR LF reads as LF", "ab\r\ncd\r\n", {{"ab\n", 4}, {"cd\n", 8}}},
      {"lone CR stays in the line", "a\rb\r\n\r", {{"a\rb\n", 5}, {"\r", 6}}},
      {"CR CR LF", "a\r\r\n", {{"a\r\n", 4}}},
      {"last line without LF", "ab\ncd", {{"ab\n", 3}, {"cd", 5}}},
      {"empty line", "\n\nx\n", {{"\n", 1}, {"\n", 2}, {"x\n", 4}}},
      {"Ctrl-Z ends the file",
       "ab\n\x1A"
       "cd\n",
       {{"ab\n", 3}}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd\n",
       {{"ab", 2}}},
      {"Ctrl-Z right after CR", "ab\r\x1A\n", {{"ab\r", 3}}},
      {"NUL is an ordinary character", std::string("a\0b\n", 4), {{std::string("a\0b\n", 4), 4}}},
      {"518 characters and CR LF fit", s518 + "\r\n", {{s518 + "\n", 520}}},
      {"519 characters leave the LF for the next read", s519 + "\n", {{s519, 519}, {"\n", 520}}},
      {"a long line is read in pieces",
       std::string(1200, 'x') + "\n",
       {{std::string(519, 'x'), 519}, {std::string(519, 'x'), 1038}, {std::string(162, 'x') + "\n", 1201}}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    // last starts as kLine, so a reader that never reports kEnd fails the check.
    FwLineRead last = FwLineRead::kLine;
    EXPECT_EQ(ReadFileLines(c.bytes, &last), c.lines) << c.what;
    EXPECT_EQ(last, FwLineRead::kEnd) << c.what;
  }
}

// The same rules, one character at a time, for comparing with the buffered reader.
Lines ModelLines(const std::string& bytes) {
  Lines lines;
  size_t i = 0;
  for (;;) {
    std::string line;
    // Stops at the piece limit, at the end of input or at a Ctrl-Z; the Ctrl-Z is never consumed,
    // so every later pass stops at it again with an empty line.
    while (line.size() < kLineBufferChars - 1 && i < bytes.size() && bytes[i] != '\x1A') {
      // A CR is joined only with an LF right after it, and the pair still fits when one place is
      // left in the piece; a CR that is last in the input or that precedes another character is
      // kept as it is.
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        line += '\n';
        i += 2;
        break;
      }
      line += bytes[i++];
      if (line.back() == '\n') break;
    }
    // A line can only be empty at the end of input or at a Ctrl-Z, since otherwise at least one
    // character is taken.
    if (line.empty()) return lines;
    lines.emplace_back(line, i);
  }
}

// The fixed seed gives the same files on every run.
TEST(FwTextFile, LongFilesReadAcrossBufferBoundaries) {
  // Many CR LF pairs, lone CRs and long lines, so that pairs and lines straddle every read.
  std::mt19937 random(5);
  const char alphabet[] = {'S', '1', 'F', '\r', '\n', '\r', '\n'};
  for (int round = 0; round < 4; ++round) {
    std::string bytes;
    while (bytes.size() < 300000) {
      // About one run in four is 600 characters, more than one 519-character piece; the others
      // stay under 40.
      const int run = random() % 4 == 0 ? 600 : static_cast<int>(random() % 40);
      // Indices 0 to 2 pick content characters and 3 to 6 pick CR or LF, so line ends include lone
      // CRs, lone LFs, CR LF pairs and CR CR LF.
      for (int k = 0; k < run; ++k) bytes += alphabet[random() % 3];
      bytes += alphabet[3 + random() % 4];
    }
    if (round == 1) bytes[65535] = '\r', bytes[65536] = '\n';  // a pair split by the first read
    // Round 2 ends the file on a lone CR; round 3 cuts the reading short with a Ctrl-Z two thirds
    // of the way in.
    if (round == 2) bytes += "\r";
    if (round == 3) bytes[200001] = '\x1A';
    const Lines expected = ModelLines(bytes);
    // Guards that the random text really yields many lines, so the comparison is not trivial.
    ASSERT_GT(expected.size(), 500u) << "round " << round;
    EXPECT_EQ(ReadFileLines(bytes), expected) << "round " << round;
  }
}

// Each line "S9030000FC\r\n" is 12 bytes, so failAt / 12 whole lines come out before the error:
// 65537 gives 5461 lines (65532 bytes), and a failure at 0 gives none.
TEST(FwTextFile, ReadErrorIsNotTheEnd) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes += "S9030000FC\r\n";
  const auto path = dir.WriteFile("f", bytes);
  for (uint64_t failAt : {uint64_t{0}, uint64_t{100}, uint64_t{65536}, uint64_t{65537}, uint64_t{59999}}) {
    FailingTextFile file(failAt);
    ASSERT_TRUE(file.Open(path));
    FwLineRead last = FwLineRead::kLine;
    const Lines lines = ReadLines(file, &last);
    EXPECT_EQ(last, FwLineRead::kError) << failAt;
    EXPECT_EQ(lines.size(), failAt / 12) << failAt;  // whole lines only; the cut one is dropped
    std::string line = "left over";
    // After the first kError every later call returns kError again and leaves the line empty.
    EXPECT_EQ(file.ReadLine(line), FwLineRead::kError) << "the failure stays";
    EXPECT_TRUE(line.empty());
  }
}

TEST(FwTextFile, OpenFailsForMissingFilesAndEmptyPaths) {
  TempDir dir;
  FwTextFile file;
  EXPECT_FALSE(file.Open(dir / "missing"));
  EXPECT_FALSE(file.Open({}));
  EXPECT_FALSE(file.Open(dir.path())) << "a directory is no firmware file";
  ASSERT_EQ(mkfifo((dir / "KV7LNKFW.001").c_str(), 0600), 0);
  EXPECT_FALSE(file.Open(dir / "KV7LNKFW.001")) << "a pipe is none either, and must not block";
  // Every refused Open leaves the file closed, and ReadLine on a closed file returns kError rather
  // than kEnd.
  EXPECT_FALSE(file.IsOpen());
  std::string line;
  EXPECT_EQ(file.ReadLine(line), FwLineRead::kError);
}

// Reopening starts again at byte 0, so the line read before Close does not carry over; positions 5
// and 9 include the CR of "one\r\n".
TEST(FwTextFile, CloseAndReopenStartsAgain) {
  TempDir dir;
  const auto path = dir.WriteFile("f", "one\r\ntwo\n");
  FwTextFile file;
  ASSERT_TRUE(file.Open(path));
  std::string line;
  ASSERT_EQ(file.ReadLine(line), FwLineRead::kLine);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(file.Open(path));
  EXPECT_EQ(file.PositionBytes(), 0u);
  EXPECT_EQ(ReadLines(file), (Lines{{"one\n", 5}, {"two\n", 9}}));
}

}  // namespace
}  // namespace tarnlink
