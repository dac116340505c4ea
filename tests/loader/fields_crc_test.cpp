// The big-endian field writers and readers, the CRC-16/ARC and the erased-block test.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "loader/fields.h"
#include "loader/flash_ops.h"
#include "tests/loader/crc_reference.h"

namespace tarnlink {
namespace {

// Each writer returns the position just past what it stored, so the chained calls fill 1 + 2 + 4 =
// 7 bytes, and 0x100000 lands as 00 10 00 00.
TEST(FieldsTest, WritersStoreBigEndianAndAdvance) {
  uint8_t buffer[8] = {};
  uint8_t* p = PutU8(buffer, 0x65);
  p = PutBe16(p, 0x3456);
  p = PutBe32(p, 0x100000);
  EXPECT_EQ(p, buffer + 7);
  const uint8_t expected[7] = {0x65, 0x34, 0x56, 0x00, 0x10, 0x00, 0x00};
  EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof expected));
}

TEST(FieldsTest, ReadersTakeFirstByteAsMostSignificantAndAdvance) {
  const uint8_t bytes[7] = {0x64, 0x30, 0x65, 0xDE, 0xAD, 0xBE, 0xEF};
  uint8_t letter = 0;
  uint16_t word = 0;
  uint32_t value = 0;
  const uint8_t* p = GetU8(bytes, letter);
  p = GetBe16(p, word);
  p = GetBe32(p, value);
  EXPECT_EQ(p, bytes + 7);
  EXPECT_EQ(letter, 0x64);
  EXPECT_EQ(word, 0x3065);
  EXPECT_EQ(value, 0xDEADBEEFu);
}

// 0xBB3D is the published check value of CRC-16/ARC for the ASCII digits 1 to 9, starting from 0.
TEST(Crc16Test, CheckValueOfTheNineDigits) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16Update(9, digits, 0), 0xBB3D);
}

// A length of zero must return the running CRC untouched without reading the pointer, so even
// nullptr is accepted.
TEST(Crc16Test, LengthZeroKeepsTheRunningCrc) {
  const uint8_t byte = 0x12;
  EXPECT_EQ(Crc16Update(0, &byte, 0x1234), 0x1234);
  EXPECT_EQ(Crc16Update(0, nullptr, 0xBEEF), 0xBEEF);
}

// The fixed seed keeps the 3000 bytes the same on every run; fed as blocks of 1024, 1024 and 952,
// each seeded with the previous CRC, the result must equal one pass over everything.
TEST(Crc16Test, TableMatchesTheBitwiseDefinitionAndChainsAcrossBlocks) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(3000);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  const uint16_t whole = Crc16Update(static_cast<uint16_t>(data.size()), data.data(), 0);
  EXPECT_EQ(whole, testing::Crc16ArcBitwise(data));
  uint16_t chained = 0;
  for (size_t at = 0; at < data.size(); at += 1024) {
    const size_t n = std::min<size_t>(1024, data.size() - at);
    chained = Crc16Update(static_cast<uint16_t>(n), data.data() + at, chained);
  }
  EXPECT_EQ(chained, whole);
}

// Only the first length bytes are looked at, and an empty block counts as erased.
TEST(IsErasedBlockTest, OnlyAllFfIsErased) {
  std::vector<uint8_t> block(1024, 0xFF);
  EXPECT_TRUE(IsErasedBlock(1024, block.data()));
  EXPECT_TRUE(IsErasedBlock(0, nullptr));
  for (size_t at : {size_t{0}, size_t{511}, size_t{1023}}) {
    block[at] = 0xFE;
    EXPECT_FALSE(IsErasedBlock(1024, block.data())) << "non-0xFF byte at " << at;
    block[at] = 0xFF;
  }
  block[1023] = 0x00;
  EXPECT_TRUE(IsErasedBlock(1023, block.data())) << "bytes past the length are not looked at";
}

}  // namespace
}  // namespace tarnlink
