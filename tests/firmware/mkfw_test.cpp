/*
 * Tests the firmware image maker and its S-record writer, then the built tool itself.
 * MakeFirmwareImage output must carry a header that passes the image check. SrecFileText output is
 * written to a temporary directory and read back twice: through FwTextFile with the shared block
 * reader, and through objcopy, so the records must also parse for an outside tool. CheckSrecFormat
 * is tested on what address widths and record lengths can hold. The tool, found at
 * TARNIX_MKFW_PATH and run with std::system, is judged by the file it writes and by its exit
 * codes.
 */
#include "tools/mkfw.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/image_header.h"
#include "firmware/srec.h"
#include "loader/fields.h"
#include "testkit/temp_dir.h"
#include "tests/firmware/srec_test_util.h"

namespace tarnlink {
namespace {

using testing::TempDir;

// Concatenates every block's data in read order and ignores the addresses, so it matches the image
// only when the blocks follow on without gaps.
std::vector<uint8_t> Joined(const testing::BlockRead& read) {
  std::vector<uint8_t> bytes;
  for (const auto& block : read.blocks) bytes.insert(bytes.end(), block.bytes.begin(), block.bytes.end());
  return bytes;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MakeFirmwareImage, HeaderPassesTheCheckAndCarriesTheVersion) {
  // An odd size checks that the word count rounds up: 1001 bytes give (1001 + 3) / 4 = 251 words.
  for (uint32_t bytes : {32u, 1001u, 65536u, mkfw::kMaxImageBytes}) {
    const auto image = mkfw::MakeFirmwareImage({.version = 123, .imageBytes = bytes});
    ASSERT_EQ(image.size(), bytes);
    EXPECT_TRUE(ImageHeaderValid(image.data())) << bytes;
    uint32_t marker = 0, flash = 0, memory = 0, words = 0;
    uint16_t version = 0;
    GetBe32(image.data(), marker);
    GetBe32(image.data() + 4, flash);
    GetBe32(image.data() + 8, memory);
    GetBe32(image.data() + 12, words);
    GetBe16(image.data() + kImageVersionOffset, version);
    // The first word comes out all ones, as erased flash reads; the programming sequence writes
    // the image marker there last.
    EXPECT_EQ(marker, 0xFFFFFFFFu);
    EXPECT_EQ(flash, 0x100000u);
    EXPECT_EQ(memory, 0x40000000u);
    EXPECT_EQ(words, (bytes + 3) / 4);
    EXPECT_EQ(version, 123);
  }
  EXPECT_NE(mkfw::MakeFirmwareImage({.seed = 1}), mkfw::MakeFirmwareImage({.seed = 2}));
}

TEST(SrecFileText, ReadsBackAsTheImageInEveryFormat) {
  TempDir dir;
  const auto image = mkfw::MakeFirmwareImage({.version = 9, .imageBytes = 5003});
  const struct {
    SrecFormat format;
    uint32_t address;
  } cases[] = {
      {{4, 32, SrecLineEnd::kCrLf}, 0x100000}, {{4, 250, SrecLineEnd::kLf}, 0x100000},
      {{3, 1, SrecLineEnd::kCrLf}, 0x100000},  {{3, 251, SrecLineEnd::kLf}, 0x100000},
      {{2, 16, SrecLineEnd::kCrLf}, 0x1000},   {{2, 252, SrecLineEnd::kLf}, 0x0},
  };
  // The record type in the name is addressBytes - 1: 2, 3 and 4 address bytes give S1, S2 and S3.
  // The S1 cases start below 0x10000 because a two-byte address cannot reach 0x100000.
  for (const auto& c : cases) {
    const std::string what = "S" + std::to_string(c.format.addressBytes - 1) + ", " +
                             std::to_string(c.format.dataBytesPerRecord) + " bytes a record";
    ASSERT_EQ(CheckSrecFormat(c.format, c.address, image.size()), "") << what;
    const std::string text = SrecFileText(image, c.address, c.format, "KV7LNKFW.009", 100000);
    EXPECT_EQ(text.size(), 100000u) << what;
    const auto path = dir.WriteFile("KV7LNKFW.009", text);

    FwTextFile file;
    ASSERT_TRUE(file.Open(path));
    const auto read = testing::ReadAllBlocks(file);
    ASSERT_EQ(read.end, 0) << what;
    EXPECT_EQ(read.blocks.front().address, c.address) << what;
    EXPECT_EQ(Joined(read), image) << what;

    // Another tool reads the same bytes out of it.
    const std::string command =
        "objcopy -I srec -O binary '" + path.string() + "' '" + (dir / "back.bin").string() + "'";
    // objcopy must be found through the shell's PATH; any nonzero status fails the case.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string back = ReadWhole(dir / "back.bin");
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), image) << what;
  }
}

TEST(SrecFileText, PadsToExactlyTheAskedSize) {
  const auto image = mkfw::MakeFirmwareImage({.imageBytes = 64});
  for (SrecLineEnd lineEnd : {SrecLineEnd::kCrLf, SrecLineEnd::kLf}) {
    for (uint64_t size : {99999u, 100000u, 100001u, 12345u}) {
      const std::string text = SrecFileText(image, 0x100000, {4, 32, lineEnd}, "x", size);
      EXPECT_EQ(text.size(), size);
    }
    // Already long enough: no padding at all.
    const std::string plain = SrecFileText(image, 0x100000, {4, 32, lineEnd}, "x", 0);
    // A minimum one byte below the unpadded length leaves the text unchanged, so padding only ever
    // lengthens it.
    EXPECT_EQ(SrecFileText(image, 0x100000, {4, 32, lineEnd}, "x", plain.size() - 1), plain);
  }
}

TEST(CheckSrecFormat, RefusesWhatTheRecordsCannotHold) {
  EXPECT_NE(CheckSrecFormat({2, 32, SrecLineEnd::kLf}, 0x100000, 100), "");
  // 0xFF00 + 0x101 bytes would end at 0x10001, one past what a 16-bit address can reach; 0x100
  // bytes end exactly at 0x10000.
  EXPECT_NE(CheckSrecFormat({2, 32, SrecLineEnd::kLf}, 0xFF00, 0x101), "");
  EXPECT_EQ(CheckSrecFormat({2, 32, SrecLineEnd::kLf}, 0xFF00, 0x100), "");
  // The count byte covers address, data and checksum. S2 with 252 data bytes needs 3 + 252 + 1 =
  // 256 and is refused, while S1 with 252 fits at 255.
  EXPECT_NE(CheckSrecFormat({3, 252, SrecLineEnd::kLf}, 0, 100), "");
  EXPECT_NE(CheckSrecFormat({4, 0, SrecLineEnd::kLf}, 0, 100), "");
  EXPECT_NE(CheckSrecFormat({5, 16, SrecLineEnd::kLf}, 0, 100), "");
}

int RunMkfw(const std::string& arguments) {
  // Output is discarded and only the exit status counts; a child ended by a signal maps to -1,
  // which can never pass as 0.
  const int status =
      std::system((std::string("'") + TARNIX_MKFW_PATH + "' " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TarnixMkfw, WritesTheVersionFileIntoTheChosenDirectory) {
  TempDir dir;
  const std::string d = "'" + dir.path().string() + "'";
  // The written file's name carries the version as three digits, hence KV7LNKFW.042 in the
  // directory given with --dir.
  ASSERT_EQ(RunMkfw("--version 42 --data-bytes 3000 --records S2 --record-bytes 100 --line-end lf --dir " +
                    d + " --binary " + d + "/image.bin"),
            0);
  const std::string text = ReadWhole(dir / "KV7LNKFW.042");
  EXPECT_EQ(text.size(), 100000u);
  EXPECT_EQ(text.substr(0, 2), "S0");
  // With lf line ends no carriage return may appear anywhere, and "\nS2" shows that data records
  // of the asked type start on their own lines.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("\nS2"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 13), "S804100000EB\n");

  FwTextFile file;
  ASSERT_TRUE(file.Open(dir / "KV7LNKFW.042"));
  const std::string binary = ReadWhole(dir / "image.bin");
  EXPECT_EQ(Joined(testing::ReadAllBlocks(file)), std::vector<uint8_t>(binary.begin(), binary.end()));
  uint16_t version = 0;
  GetBe16(reinterpret_cast<const uint8_t*>(binary.data()) + kImageVersionOffset, version);
  EXPECT_EQ(version, 42);
}

TEST(TarnixMkfw, HelpAndRefusals) {
  EXPECT_EQ(RunMkfw("--help"), 0);
  EXPECT_NE(RunMkfw("--records S4"), 0);
  EXPECT_NE(RunMkfw("--version 1000"), 0);
  EXPECT_NE(RunMkfw("--records S1"), 0);  // S1 cannot reach 0x100000
  EXPECT_NE(RunMkfw("--no-such-option 1"), 0);
  EXPECT_NE(RunMkfw("--data-bytes"), 0);
}

}  // namespace
}  // namespace tarnlink
