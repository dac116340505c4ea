/*
 * Checks the simulated flash: a sector map of 8 KB sectors below 0x10000 and 64 KB sectors from
 * there to the 4 MiB end, programming that can only clear bits, erase that sets one whole sector
 * to 0xFF, reads and writes clipped at the end of the flash, and an image file that round-trips
 * through SaveAtomically and Load. SectorStart, SectorBytes and InFlash are free functions;
 * Program, Write, Read, EraseSector, Load and SaveAtomically all act on a FlashModel instance.
 */
#include "sim/flash_model.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testkit/temp_dir.h"

namespace tarnlink::sim {
namespace {

// Each address rounds down to the start of its sector. For example, 0x6067 falls in the 8 KB
// sector at 0x6000, 0x100010 falls in the 64 KB sector at 0x100000, and 0x3FFFFF falls in the last
// sector, at 0x3F0000.
TEST(FlashModel, SectorMapHasSmallSectorsBelow64KAndLargeAbove) {
  struct Case {
    uint32_t address, start, bytes;
  } cases[] = {
      {0x0000, 0x0000, 0x2000},    {0x1FFF, 0x0000, 0x2000},      {0x2000, 0x2000, 0x2000},
      {0x6067, 0x6000, 0x2000},    {0xFFFF, 0xE000, 0x2000},      {0x10000, 0x10000, 0x10000},
      {0x2FFFF, 0x20000, 0x10000}, {0x100010, 0x100000, 0x10000}, {0x3FFFFF, 0x3F0000, 0x10000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SectorStart(c.address), c.start) << std::hex << c.address;
    EXPECT_EQ(SectorBytes(c.address), c.bytes) << std::hex << c.address;
  }
}

TEST(FlashModel, ProgrammingOnlyClearsBits) {
  FlashModel flash;
  const uint8_t first[] = {0xF0, 0x3C, 0xFF};
  // Programming stores old AND new. Byte 0 becomes 0xF0 & 0x0F = 0x00, which differs from the 0x0F
  // asked for, so it is counted. Byte 1 stays 0x3C, and byte 2 becomes 0xFF & 0xA5 = 0xA5.
  const uint8_t second[] = {0x0F, 0x3C, 0xA5};
  EXPECT_EQ(flash.Program(0x100, first), 0u);
  EXPECT_EQ(flash.Program(0x100, second), 1u);  // only 0x0F over 0xF0 fails to read back
  EXPECT_EQ(flash.Read(0x100, 3), (std::vector<uint8_t>{0x00, 0x3C, 0xA5}));
}

TEST(FlashModel, EraseClearsExactlyTheSectorHoldingTheAddress) {
  FlashModel flash;
  // Zeroing 0x30000 bytes at both places makes an erased sector show as 0xFF against zero
  // neighbours on either side.
  const std::vector<uint8_t> zeros(0x30000, 0x00);
  flash.Write(0x0000, zeros);
  flash.Write(0x100000, zeros);

  ASSERT_TRUE(flash.EraseSector(0x2345));  // 8 KB sector 0x2000..0x3FFF
  // The bytes just before and just after the sector are checked, so an erase that spilled over by
  // one byte would fail.
  EXPECT_EQ(flash.Read(0x1FFF, 1)[0], 0x00);
  EXPECT_EQ(flash.Read(0x2000, 0x2000), std::vector<uint8_t>(0x2000, 0xFF));
  EXPECT_EQ(flash.Read(0x4000, 1)[0], 0x00);

  ASSERT_TRUE(flash.EraseSector(0x110000));  // 64 KB sector 0x110000..0x11FFFF
  EXPECT_EQ(flash.Read(0x10FFFF, 1)[0], 0x00);
  EXPECT_EQ(flash.Read(0x110000, 0x10000), std::vector<uint8_t>(0x10000, 0xFF));
  EXPECT_EQ(flash.Read(0x120000, 1)[0], 0x00);

  // kFlashBytes is one past the last address, so no sector holds it and the erase is refused.
  EXPECT_FALSE(flash.EraseSector(kFlashBytes));
}

TEST(FlashModel, ReadsAndWritesStopAtTheEndOfTheFlash) {
  FlashModel flash;
  const uint8_t bytes[] = {1, 2, 3, 4};
  // Of the four bytes written two before the end, only the first two are stored. A read there is
  // clipped the same way, and a read starting at the end returns nothing.
  flash.Write(kFlashBytes - 2, bytes);
  EXPECT_EQ(flash.Read(kFlashBytes - 2, 4), (std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(flash.Read(kFlashBytes, 4).empty());
  // InFlash is true only when the whole range fits. A start near 2^32, where start plus length
  // would wrap in 32 bits, still counts as outside.
  EXPECT_TRUE(InFlash(kFlashBytes - 4, 4));
  EXPECT_FALSE(InFlash(kFlashBytes - 4, 5));
  EXPECT_FALSE(InFlash(0xFFFFFFFF, 2));
}

TEST(FlashModel, ImageFileRoundTripsAndForeignFilesAreRefused) {
  testing::TempDir dir;
  const std::string path = (dir / "probe.flash").string();
  std::string error;
  FlashModel flash;
  // A path with no file yet gives kMissing, kept apart from kFailed.
  EXPECT_EQ(flash.Load(path, &error), FlashModel::LoadResult::kMissing);
  const uint8_t mark[] = {0xAA, 0x55};
  flash.Write(0x3FFFFE, mark);
  ASSERT_TRUE(flash.SaveAtomically(path, &error)) << error;

  FlashModel again;
  ASSERT_EQ(again.Load(path, &error), FlashModel::LoadResult::kLoaded) << error;
  EXPECT_EQ(again.Read(0x3FFFFE, 2), (std::vector<uint8_t>{0xAA, 0x55}));
  // The directory holds only the image, so the atomic save left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left";
  // A later save replaces the image already there.
  const uint8_t later[] = {0x12};
  flash.Write(0x3FFFFF, later);
  ASSERT_TRUE(flash.SaveAtomically(path, &error)) << error;
  FlashModel third;
  ASSERT_EQ(third.Load(path, &error), FlashModel::LoadResult::kLoaded) << error;
  // Both the earlier 0xAA and the later 0x12 are read back, so the second save wrote the whole
  // flash over the old file.
  EXPECT_EQ(third.Read(0x3FFFFE, 2), (std::vector<uint8_t>{0xAA, 0x12}));

  const std::string shortFile = dir.WriteFile("short.flash", "not a flash image").string();
  // A 17-byte file is refused, and the error names the expected size of 4194304 bytes. The loaded
  // contents from before are kept, as the next check shows.
  EXPECT_EQ(again.Load(shortFile, &error), FlashModel::LoadResult::kFailed);
  EXPECT_NE(error.find("4194304"), std::string::npos) << error;
  EXPECT_EQ(again.Read(0x3FFFFE, 2), (std::vector<uint8_t>{0xAA, 0x55}))
      << "a refused file changed the flash";
}

}  // namespace
}  // namespace tarnlink::sim
