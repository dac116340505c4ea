/*
 * Tests FwParseRecord, which reads one S-record line into an address and up to kRecordDataBytes
 * data bytes and returns the data byte count, 0 for a line it skips, or -1 for a line it refuses.
 * A table of lines pins down which characters it tolerates, when it writes the address, and how
 * characters outside 0-9 and A-F are read as digits. A second test checks the largest record. A
 * third checks the FwRecordProblem filled in when a pointer to one is passed, with the position,
 * character or count that the fault concerns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/srec.h"
#include "tools/mkfw.h"

namespace tarnlink {
namespace {

// Preset into the address before each parse; a case expecting this value asserts that the parser
// left the address unwritten.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// result: the byte count for a data record, 0 for a skipped record or a data record without bytes,
// -1 for a refused line.
struct ParseCase {
  const char* what;
  std::string line;
  int result;
  uint32_t address;           // kUntouched: the address must not be written
  std::vector<uint8_t> data;  // checked when result > 0
};

// As the cases show, text before the first S is skipped, and the checksum must be followed by
// exactly one line-end character of any kind. Records other than S1, S2 and S3 are skipped after
// the length test but without a checksum test. The count must cover the address and checksum: at
// least 3 for S1 and at least 5 for S3. A failed checksum or a bad data digit still leaves the
// address written, while a length, count or address fault leaves it untouched.
TEST(FwParseRecord, RecordLines) {
  const std::vector<uint8_t> d1234{1, 2, 3, 4};
  const ParseCase cases[] = {
      {"plain S1", "S107100001020304DE\n", 4, 0x1000, d1234},
      {"checksum off by one", "S107100001020304DF\n", -1, 0x1000, {}},
      {"no line feed", "S107100001020304DE", -1, kUntouched, {}},
      {"lower case", "s107100001020304de\n", 4, 0x1000, d1234},
      {"lower-case hex letters", "S104abcd0083\n", 1, 0xABCD, {0x00}},
      {"lead-in blanks and text", "  xyz:\tS107100001020304DE\n", 4, 0x1000, d1234},
      {"blank after the checksum", "S107100001020304DE \n", -1, kUntouched, {}},
      {"line end is counted, not examined", "S107100001020304DE\r", 4, 0x1000, d1234},
      {"S2 three-byte address", "S206123456AABBF8\n", 2, 0x123456, {0xAA, 0xBB}},
      {"S3 four-byte address", "S30689ABCDEF10F9\n", 1, 0x89ABCDEF, {0x10}},
      {"S1 without data, count 3", "S1031000EC\n", 0, 0x1000, {}},
      {"S1 with count 2", "S10210ED\n", -1, kUntouched, {}},
      {"S3 with count 4", "S304001000FF\n", -1, kUntouched, {}},
      {"S1 without data, bad checksum", "S1031000ED\n", -1, 0x1000, {}},
      {"S0 header skipped", "S00600004844521B\n", 0, kUntouched, {}},
      {"S0 not checksum-tested", "S00600004844521C\n", 0, kUntouched, {}},
      {"S5 count skipped", "S5030003F9\n", 0, kUntouched, {}},
      {"S7 end skipped", "S70500100000EA\n", 0, kUntouched, {}},
      {"S8 end skipped", "S804100000EB\n", 0, kUntouched, {}},
      {"S9 end skipped", "S9030000FC\n", 0, kUntouched, {}},
      {"unknown type skipped", "SX030000FC\n", 0, kUntouched, {}},
      {"S0 still length-tested", "S00600004844521B\r\n", -1, kUntouched, {}},
      {"empty line", "", -1, kUntouched, {}},
      {"only a line feed", "\n", -1, kUntouched, {}},
      {"no S", "107100001020304DE\n", -1, kUntouched, {}},
      {"too short after S", "S1\n", -1, kUntouched, {}},
      {"count cut by the line end", "S10\n", -1, kUntouched, {}},
      {"first S starts the record", "S S107100001020304DE\n", -1, kUntouched, {}},
      // Between '9' and 'A' the digits count 0: ':' stands where the 0 of 01 stood.
      {"colon counts 0", "S1071000:1020304DE\n", 4, 0x1000, d1234},
      {"at sign counts 0", "S10710000102@304DE\n", 4, 0x1000, d1234},
      {"semicolon in the count", "S1;7100001020304DE\n", 4, 0x1000, d1234},
      // Beyond the digit table: after upper-casing anything above 'F' or below '0'.
      {"G in the data", "S10710000102030GDE\n", -1, 0x1000, {}},
      {"lower-case g in the data", "S10710000102030gDE\n", -1, 0x1000, {}},
      // A NUL ends no line and is no text: the line holding one is invalid wherever it stands.
      {"NUL in the lead-in", std::string("\0S107100001020304DE\n", 20), -1, kUntouched, {}},
      {"NUL as the line end", std::string("S107100001020304DE\0", 19), -1, kUntouched, {}},
      {"NUL in a skipped S0 record",
       std::string("S006000048\0\0"
                   "521B\n",
                   17),
       -1,
       kUntouched,
       {}},
      {"Z in the checksum", "S107100001020304DZ\n", -1, 0x1000, {}},
      {"blank in the data", "S107100001 20304DE\n", -1, 0x1000, {}},
      {"slash in the address", "S1071/0001020304DE\n", -1, kUntouched, {}},
      {"byte above 0x7F in the data",
       "S107100001020\x83"
       "04DE\n",
       -1,
       0x1000,
       {}},
      {"bad digit in the count", "S1G7100001020304DE\n", -1, kUntouched, {}},
  };
  // A zeroed buffer and the sentinel address for every case, so nothing left from the previous
  // case can make a check pass.
  for (const ParseCase& c : cases) {
    uint32_t address = kUntouched;
    uint8_t data[kRecordDataBytes] = {};
    const int result = FwParseRecord(c.line, address, data);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(address, c.address) << c.what;
    // Data is compared only for positive results; after -1 the buffer's contents are not checked.
    if (c.result > 0) {
      EXPECT_EQ(std::vector<uint8_t>(data, data + c.result), c.data) << c.what;
    }
  }
}

// A count byte of 0xFF covers 2 address bytes, 252 data bytes and the checksum (2 + 252 + 1 =
// 255), so 252 is the most one record can carry. The line is 2 type characters, 2 count digits, 4
// address digits, 504 data digits, 2 checksum digits and the LF, 515 in all.
TEST(FwParseRecord, LargestRecordCarries252Bytes) {
  std::vector<uint8_t> bytes(252);
  // i * 7 + 3 gives neighbouring bytes different values, so a shifted or dropped byte shows in the
  // comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::string line = SrecRecord(1, 0x8000, bytes, SrecLineEnd::kLf);
  ASSERT_EQ(line.size(), 515u);
  ASSERT_EQ(line.substr(0, 4), "S1FF");
  uint32_t address = 0;
  uint8_t data[kRecordDataBytes];
  ASSERT_EQ(FwParseRecord(line, address, data), 252);
  EXPECT_EQ(address, 0x8000u);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 252), bytes);
}

// The parser says why it refused a line, by the same reading that refused it: a character the
// reader takes as a digit is never blamed as "not hexadecimal".
TEST(FwParseRecord, GivesTheFaultItFound) {
  // at indexes the offending character in line: in "G in the data" the data digits run from index
  // 8 to 15 and the G replaces the last of them, so at is 15.
  const struct {
    const char* what;
    std::string line;
    FwRecordFault fault;
    size_t at;       // kNul, kNotHex
    unsigned count;  // kLengthMismatch, kCountTooSmall
  } cases[] = {
      {"colon as a digit, wrong checksum", "S1071000:1020304DF\n", FwRecordFault::kChecksum, 0, 0},
      {"at sign as a digit, wrong checksum", "S10710000102@304DF\n", FwRecordFault::kChecksum, 0, 0},
      {"checksum off by one", "S107100001020304DF\n", FwRecordFault::kChecksum, 0, 0},
      {"G in the data", "S10710000102030GDE\n", FwRecordFault::kNotHex, 15, 0},
      {"Z in the checksum", "S107100001020304DZ\n", FwRecordFault::kNotHex, 17, 0},
      {"slash in the address", "S1071/0001020304DE\n", FwRecordFault::kNotHex, 5, 0},
      {"bad digit in the count", "S1G7100001020304DE\n", FwRecordFault::kNotHex, 2, 0},
      {"NUL in the lead-in", std::string("x\0S107100001020304DE\n", 21), FwRecordFault::kNul, 1, 0},
      {"only a line feed", "\n", FwRecordFault::kEmptyLine, 0, 0},
      {"empty", "", FwRecordFault::kEmptyLine, 0, 0},
      {"no S", "107100001020304DE\n", FwRecordFault::kNoStart, 0, 0},
      {"too short after S", "S1\n", FwRecordFault::kTooShort, 0, 0},
      {"no line feed", "S107100001020304DE", FwRecordFault::kLengthMismatch, 0, 7},
      {"S1 with count 2", "S10210ED\n", FwRecordFault::kCountTooSmall, 0, 2},
  };
  for (const auto& c : cases) {
    uint32_t address = 0;
    uint8_t data[kRecordDataBytes] = {};
    FwRecordProblem problem;
    // The pointer form returns the same -1 as the calls without it, and also fills problem.
    EXPECT_EQ(FwParseRecord(c.line, address, data, &problem), -1) << c.what;
    EXPECT_EQ(problem.fault, c.fault) << c.what;
    // at is checked only for the faults that point at one character; character is checked only for
    // kNotHex and must equal the line's byte at that index.
    if (c.fault == FwRecordFault::kNul || c.fault == FwRecordFault::kNotHex) {
      EXPECT_EQ(problem.at, c.at) << c.what;
    }
    if (c.fault == FwRecordFault::kNotHex) {
      EXPECT_EQ(problem.character, c.line[c.at]) << c.what;
    }
    // A zero in the table means no count is checked; "no line feed" reports the count 7 it read,
    // and "S1 with count 2" reports the count it found too small.
    if (c.count != 0) {
      EXPECT_EQ(problem.count, c.count) << c.what;
    }
  }
}

}  // namespace
}  // namespace tarnlink
