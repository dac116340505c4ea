/*
 * Tests FwReader::ReadBlock, which gathers the data records of an S-record file into blocks of up
 * to kBlockBytes bytes, each at one start address. Most cases go through one table: each text is
 * written to a temporary file, opened as an FwTextFile and drained by ReadAllBlocks, and the
 * blocks and the final result are compared with the expected ones. Separate tests cover the
 * reader's state across calls: a zero result that repeats after the end, the record read ahead
 * that Restart forgets when a new file is opened, and a raw read failure that becomes
 * kInvalidFirmwareFile.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/program.h"
#include "firmware/srec.h"
#include "testkit/temp_dir.h"
#include "tests/firmware/srec_test_util.h"

namespace tarnlink {
namespace {

using testing::Block;
using testing::BlockRead;
using testing::FailingTextFile;
using testing::Pattern;
using testing::Rec;
using testing::Records;
using testing::TempDir;

using Bytes = std::vector<uint8_t>;

// Copies bytes [from, from + bytes) of data; from + bytes must not exceed data.size().
Bytes Slice(const Bytes& data, size_t from, size_t bytes) {
  return Bytes(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + bytes));
}

// Takes a by value, so the caller's vector is untouched and the joined copy is returned.
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros only work in functions
// returning void; the blocks are all read before dir and its file are destroyed.
BlockRead ReadText(const std::string& text) {
  TempDir dir;
  FwTextFile file;
  EXPECT_TRUE(file.Open(dir.WriteFile("KV7LNKFW.001", text)));
  return testing::ReadAllBlocks(file);
}

TEST(FwReadBlock, BlocksOfWholeRecordsInFileOrder) {
  const Bytes a = Pattern(16, 1), b = Pattern(16, 2), c = Pattern(16, 3);
  // 70 records of 16 bytes are 1120 bytes: the first block stops at 1024 bytes (64 records), and
  // the remaining 96 start at 0x100000 + 0x400 = 0x100400.
  const Bytes run70 = Pattern(70 * 16, 4);
  // The 900 bytes come as three 252-byte records and one of 144; the next contiguous 252-byte
  // record would make 1152 bytes, beyond 1024, so it starts a block of its own instead of being
  // split.
  const Bytes big = Pattern(900 + 252, 5);
  const Bytes big900 = Slice(big, 0, 900);
  const std::string s0 = Rec(0, 0, {'h', 'd', 'r'});
  const std::string s9 = Rec(9, 0, {});
  // One table row: the file text, the blocks expected in order, and the result that stopped the
  // reading.
  const struct {
    const char* what;
    std::string text;
    // Blocks follow file order; an address that wraps from 0xFFFFFFF0 + 16 to 0 still starts a new
    // block.
    std::vector<Block> blocks;
    // 0 for a clean end, otherwise the error code. In "bad checksum after earlier blocks" the
    // block at 0x3000 never comes out: the faulty line is met while that block could still grow,
    // so the error takes its place; in the empty-line cases the same happens to the very first
    // block.
    int end;
  } cases[] = {
      {"a gap ends a block",
       Rec(1, 0x1000, a) + Rec(1, 0x1010, b) + Rec(1, 0x2000, c),
       {{0x1000, Join(a, b)}, {0x2000, c}},
       0},
      {"70 records of 16 bytes",
       Records(3, 0x100000, run70, 16),
       {{0x100000, Slice(run70, 0, 1024)}, {0x100400, Slice(run70, 1024, 96)}},
       0},
      {"900 bytes, then a contiguous 252-byte record",
       Records(1, 0x4000, big900, 252) + Rec(1, 0x4000 + 900, Slice(big, 900, 252)),
       {{0x4000, big900}, {0x4000 + 900, Slice(big, 900, 252)}},
       0},
      {"S0, S1, S9 with CR LF",
       SrecRecord(0, 0, Bytes{'h', 'd', 'r'}, SrecLineEnd::kCrLf) +
           SrecRecord(1, 0x0100, a, SrecLineEnd::kCrLf) + SrecRecord(9, 0, {}, SrecLineEnd::kCrLf),
       {{0x0100, a}},
       0},
      {"records without data do not end a block",
       s0 + Rec(2, 0x20000, a) + Rec(5, 2, {}) + s0 + Rec(2, 0x20010, b) + Rec(2, 0x20020, {}) + s9,
       {{0x20000, Join(a, b)}},
       0},
      {"an overlap ends a block", Rec(1, 0x1000, a) + Rec(1, 0x1008, b), {{0x1000, a}, {0x1008, b}}, 0},
      {"a step back ends a block; nothing is sorted",
       Rec(1, 0x1010, a) + Rec(1, 0x1000, b) + Rec(1, 0x1010, c),
       {{0x1010, a}, {0x1000, Join(b, c)}},
       0},
      {"no data records", s0 + Rec(1, 0x1000, {}) + s9, {}, 0},
      {"empty file", "", {}, 0},
      {"bad checksum after earlier blocks",
       Rec(1, 0x1000, a) + Rec(1, 0x3000, b) + "S107100001020304DF\n" + Rec(1, 0x3010, c),
       {{0x1000, a}},
       kInvalidFirmwareFile},
      {"an empty line", Rec(1, 0x1000, a) + "\n" + Rec(1, 0x1010, b), {}, kInvalidFirmwareFile},
      {"an empty line in CR LF", Rec(1, 0x1000, a) + "\r\n" + Rec(1, 0x1010, b), {}, kInvalidFirmwareFile},
      {"last line without a line feed", Rec(1, 0x1000, a) + "S9030000FC", {}, kInvalidFirmwareFile},
      {"a line that is not a record", Rec(1, 0x1000, a) + "; comment\n", {}, kInvalidFirmwareFile},
      {"a digit beyond the table", Rec(1, 0x1000, a) + "S10710000102030GDE\n", {}, kInvalidFirmwareFile},
      {"Ctrl-Z ends the file", Rec(1, 0x1000, a) + "\x1A" + "garbage\n", {{0x1000, a}}, 0},
      {"a block never runs over the top of the address space",
       Rec(3, 0xFFFFFFF0, a) + Rec(3, 0x00000000, b),
       {{0xFFFFFFF0, a}, {0, b}},
       0},
  };
  // Each case gets its own file and a fresh reader, so no pending record carries over from one
  // case to the next.
  for (const auto& c : cases) {
    const BlockRead read = ReadText(c.text);
    EXPECT_EQ(read.blocks, c.blocks) << c.what;
    EXPECT_EQ(read.end, c.end) << c.what;
  }
}

// After the single 8-byte record ReadBlock returns 0, and keeps returning 0 on further calls
// instead of failing.
TEST(FwReadBlock, ZeroAgainAfterTheEnd) {
  TempDir dir;
  FwTextFile file;
  ASSERT_TRUE(file.Open(dir.WriteFile("f", Rec(1, 0x1000, Pattern(8, 1)))));
  FwReader reader;
  uint8_t block[kBlockBytes];
  uint32_t address = 0;
  EXPECT_EQ(reader.ReadBlock(file, address, block), 8);
  EXPECT_EQ(reader.ReadBlock(file, address, block), 0);
  EXPECT_EQ(reader.ReadBlock(file, address, block), 0);
}

// The gap between 0x1000 + 16 and 0x5000 is only seen once the record at 0x5000 has been read, so
// the reader holds that record; after the file is reopened on other text, Restart must drop it,
// and the next block is the second file's record at 0x2000.
TEST(FwReadBlock, ClearingThePendingRecordForgetsTheRecordReadAhead) {
  TempDir dir;
  const auto first = dir.WriteFile("first", Rec(1, 0x1000, Pattern(16, 1)) + Rec(1, 0x5000, Pattern(16, 2)));
  const auto second = dir.WriteFile("second", Rec(1, 0x2000, Pattern(4, 3)));
  uint8_t block[kBlockBytes];
  uint32_t address = 0;
  FwTextFile file;
  ASSERT_TRUE(file.Open(first));
  FwReader reader;
  ASSERT_EQ(reader.ReadBlock(file, address, block), 16);  // the record at 0x5000 is now pending
  ASSERT_TRUE(file.Open(second));
  reader.Restart();
  EXPECT_EQ(reader.ReadBlock(file, address, block), 4);
  EXPECT_EQ(address, 0x2000u);
  EXPECT_EQ(Bytes(block, block + 4), Pattern(4, 3));
}

TEST(FwReadBlock, ReadErrorMakesTheFileInvalid) {
  TempDir dir;
  const Bytes data = Pattern(8192, 9);
  const auto path = dir.WriteFile("f", Records(3, 0x100000, data, 32));
  // Each 32-byte S3 record is a 79-character line with its LF, so 5000 bytes hold 63 whole lines,
  // 2016 data bytes: the first 1024-byte block completes, while the second meets the failed read
  // and yields kInvalidFirmwareFile instead.
  FailingTextFile file(5000);  // inside the third kilobyte of data
  ASSERT_TRUE(file.Open(path));
  const BlockRead read = testing::ReadAllBlocks(file);
  EXPECT_EQ(read.end, kInvalidFirmwareFile);
  // ASSERT, so that blocks[0] is never read from an empty vector.
  ASSERT_EQ(read.blocks.size(), 1u);
  EXPECT_EQ(read.blocks[0], (Block{0x100000, Slice(data, 0, 1024)}));
}

}  // namespace
}  // namespace tarnlink
