/*
 * Tests the firmware image header check against headers built field by field. Header writes
 * big-endian values at offsets 4, 8, 12 and 24 over filler bytes. Each case names the verdict
 * ImageHeaderValid must give at the edges of the flash region and the memory window, for word
 * counts whose byte sums overflow 32 bits, and for the kind field. The second test reads
 * CheckImageHeader's per-field verdicts and checks that Valid() and ImageHeaderValid agree with
 * their conjunction.
 */
#include "firmware/image_header.h"

#include <gtest/gtest.h>

#include <array>

#include "loader/fields.h"

namespace tarnlink {
namespace {

std::array<uint8_t, kImageHeaderBytes> Header(uint32_t flashAddress, uint32_t memoryAddress, uint32_t words,
                                              uint32_t kind) {
  std::array<uint8_t, kImageHeaderBytes> header;
  header.fill(0x5A);  // the fields that are not examined hold anything
  PutBe32(header.data() + 4, flashAddress);
  PutBe32(header.data() + 8, memoryAddress);
  PutBe32(header.data() + 12, words);
  PutBe32(header.data() + 24, kind);
  return header;
}

// The cases pin these bounds: flash address from 0x100000, flash end (address plus 4 * words) up
// to 0x400000, memory address from 0x40000000, memory end up to 0x41000000, and a kind whose low
// 16 bits are 1. For example, 0x100004 + 0x300000 = 0x400004 is one word past the flash limit and
// is refused. A word count of 2^30 wraps 4 * words to 0, so it only fails if the sums are taken
// wider than 32 bits.
TEST(ImageHeaderValid, Limits) {
  const struct {
    const char* what;
    uint32_t flash, memory, words, kind;
    bool valid;
  } cases[] = {
      {"ordinary image", 0x100000, 0x40000000, 0x100, 1, true},
      {"flash address one below the region", 0xFFFFF, 0x40000000, 0x100, 1, false},
      {"both ends exactly at their limits", 0x100000, 0x40000000 + 0x1000000 - 0x300000, 0x300000 / 4, 1,
       true},
      {"flash end one word past 0x400000", 0x100004, 0x40000000, 0x300000 / 4, 1, false},
      {"memory address one below 0x40000000", 0x100000, 0x3FFFFFFF, 1, 1, false},
      {"memory end exactly 0x41000000", 0x3FFFFC, 0x40FFFFFC, 1, 1, true},
      {"memory end one word past 0x41000000", 0x100000, 0x41000000, 1, 1, false},
      {"no words", 0x100000, 0x40000000, 0, 1, true},
      {"kind: high half is not examined", 0x100000, 0x40000000, 0x100, 0xABCD0001, true},
      {"kind: low half 0, high half 1", 0x100000, 0x40000000, 0x100, 0x00010000, false},
      {"kind 2", 0x100000, 0x40000000, 0x100, 2, false},
      {"erased flash", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, false},
      // A word count whose byte count would wrap at 32 bits is still far too large.
      {"word count 2^30 (4 * words wraps to 0)", 0x100000, 0x40000000, 0x40000000, 1, false},
      {"word count 0x3FFC0000 (sums wrap below the limits)", 0x100000, 0x40000000, 0x3FFC0000, 1, false},
      {"flash address near 2^32 plus a small image", 0xFFFFFF00, 0x40000000, 0x100, 1, false},
  };
  for (const auto& c : cases) {
    const auto header = Header(c.flash, c.memory, c.words, c.kind);
    EXPECT_EQ(ImageHeaderValid(header.data()), c.valid) << c.what;
  }
}

// Each field's verdict, as tarnlink-cli's info shows them: the same sums the check takes, never
// wrapped at 32 bits.
TEST(CheckImageHeader, EachFieldHasItsOwnVerdict) {
  const struct {
    const char* what;
    uint32_t flash, memory, words, kind;
    bool flashAddressOk, memoryAddressOk, flashEndOk, memoryEndOk, kindOk;
  } cases[] = {
      {"ordinary image", 0x100000, 0x40000000, 0x100, 1, true, true, true, true, true},
      {"word count 2^30: both ends far out", 0x100000, 0x40000000, 0x40000000, 1, true, true, false, false,
       true},
      {"flash end past 0x400000 only", 0x3FFFFC, 0x40000000, 2, 1, true, true, false, true, true},
      {"memory end past 0x41000000 only", 0x100000, 0x40FFFFFC, 2, 1, true, true, true, false, true},
      {"flash address low", 0xFFFFF, 0x40000000, 1, 1, false, true, true, true, true},
      {"memory address low", 0x100000, 0x3FFFFFFF, 1, 1, true, false, true, true, true},
      {"kind 2", 0x100000, 0x40000000, 1, 2, true, true, true, true, false},
  };
  for (const auto& c : cases) {
    auto header = Header(c.flash, c.memory, c.words, c.kind);
    // The version field is set only so the check can be seen to report it unchanged.
    PutBe16(header.data() + kImageVersionOffset, 123);
    const ImageHeaderCheck check = CheckImageHeader(header.data());
    EXPECT_EQ(check.flashAddress, c.flash) << c.what;
    EXPECT_EQ(check.wordCount, c.words) << c.what;
    EXPECT_EQ(check.version, 123) << c.what;
    EXPECT_EQ(check.flashAddressOk, c.flashAddressOk) << c.what;
    EXPECT_EQ(check.memoryAddressOk, c.memoryAddressOk) << c.what;
    EXPECT_EQ(check.flashEndOk, c.flashEndOk) << c.what;
    EXPECT_EQ(check.memoryEndOk, c.memoryEndOk) << c.what;
    EXPECT_EQ(check.kindOk, c.kindOk) << c.what;
    // Valid() and ImageHeaderValid must both equal the AND of the five verdicts, so no field is
    // judged by one and skipped by the other.
    const bool all = c.flashAddressOk && c.memoryAddressOk && c.flashEndOk && c.memoryEndOk && c.kindOk;
    EXPECT_EQ(check.Valid(), all) << c.what;
    EXPECT_EQ(ImageHeaderValid(header.data()), all) << c.what;
  }
}

}  // namespace
}  // namespace tarnlink
