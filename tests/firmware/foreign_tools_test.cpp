// Files written by other S-record tools (objcopy from binutils, srec_cat from srecord) must read
// back as exactly the binary they were made from, at its addresses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "firmware/srec.h"
#include "testkit/temp_dir.h"
#include "tests/firmware/srec_test_util.h"

namespace tarnlink {
namespace {

using testing::BlockRead;
using testing::TempDir;

// largestBytes keeps 16-bit S1 files below 0x10000: 0x1000 + 0xF000 and 0x0100 + 0xFF00 both end
// exactly there.
struct Tool {
  const char* what;
  uint32_t address;
  size_t largestBytes;  // larger binaries do not fit this record type
  std::string command;  // {in}, {out} and {addr} are filled in
};

// Replaces each occurrence of key, searching again from the start after each replacement.
std::string Fill(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// A fixed seed gives the same bytes on every run; each byte keeps the low 8 bits of one draw.
std::vector<uint8_t> RandomBinary(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data(bytes);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  return data;
}

TEST(ForeignSrecFiles, ReadBackAsTheBinaryTheyWereMadeFrom) {
  const Tool tools[] = {
      {"objcopy", 0x100000, SIZE_MAX, "objcopy -I binary -O srec --change-addresses {addr} {in} {out}"},
      {"objcopy, 7 bytes a record", 0x20000, SIZE_MAX,
       "objcopy -I binary -O srec --change-addresses {addr} --srec-len 7 {in} {out}"},
      {"objcopy, forced S3, 250 bytes a record", 0, SIZE_MAX,
       "objcopy -I binary -O srec --srec-forceS3 --srec-len 250 {in} {out}"},
      {"objcopy, S1 at 0x1000", 0x1000, 0xF000,
       "objcopy -I binary -O srec --change-addresses {addr} --srec-len 64 {in} {out}"},
      {"srec_cat, S3, 64 bytes a record, CR LF", 0x100000, SIZE_MAX,
       "srec_cat {in} -binary -offset {addr} -o {out} -motorola -address-length=4 -obs=64 -crlf"},
      {"srec_cat, S2, 251 bytes a record", 0x123456, SIZE_MAX,
       "srec_cat {in} -binary -offset {addr} -o {out} -motorola -address-length=3 -obs=251"},
      {"srec_cat, S1, CR LF", 0x0100, 0xFF00,
       "srec_cat {in} -binary -offset {addr} -o {out} -motorola -address-length=2 -crlf"},
  };
  // 70000 is larger than either S1 limit (0xF000 = 61440, 0xFF00 = 65280), so the S1 tools skip
  // it.
  const size_t sizes[] = {1, 33, 1024, 5003, 70000};
  TempDir dir;
  const std::string in = (dir / "in.bin").string();
  const std::string out = (dir / "out.srec").string();
  // Each tool and size gets its own seed, so no two files hold the same data, yet every run
  // repeats them.
  unsigned seed = 1;
  for (const Tool& tool : tools) {
    for (size_t bytes : sizes) {
      if (bytes > tool.largestBytes) continue;
      const std::vector<uint8_t> binary = RandomBinary(bytes, seed++);
      dir.WriteFile("in.bin", std::string(binary.begin(), binary.end()));
      // Paths are quoted; the address is written in decimal for both tools.
      std::string command = Fill(Fill(Fill(tool.command, "{in}", "'" + in + "'"), "{out}", "'" + out + "'"),
                                 "{addr}", std::to_string(tool.address));
      // The tool's stderr is dropped; a non-zero exit fails the test with the command shown.
      ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0)
          << command << "\n(binutils and srecord are installed by scripts/deps)";

      FwTextFile file;
      ASSERT_TRUE(file.Open(out));
      const BlockRead read = testing::ReadAllBlocks(file);
      const std::string what = std::string(tool.what) + ", " + std::to_string(bytes) + " bytes";
      ASSERT_EQ(read.end, 0) << what;
      ASSERT_FALSE(read.blocks.empty()) << what;
      std::vector<uint8_t> joined;
      // Blocks must follow each other with no gap, starting at the tool's address.
      uint32_t expectedAddress = tool.address;
      for (const auto& block : read.blocks) {
        EXPECT_EQ(block.address, expectedAddress) << what;
        EXPECT_LE(block.bytes.size(), kBlockBytes) << what;
        joined.insert(joined.end(), block.bytes.begin(), block.bytes.end());
        expectedAddress += static_cast<uint32_t>(block.bytes.size());
      }
      EXPECT_EQ(joined, binary) << what;
      // Records are whole: with full blocks, a new block starts only where a full one ended.
      for (size_t i = 0; i + 1 < read.blocks.size(); ++i) {
        // 251 is the longest record any of these tools writes. A block that ended more than 251
        // bytes short of kBlockBytes would have had room for the next record.
        EXPECT_GT(read.blocks[i].bytes.size(), kBlockBytes - 251) << what << ", block " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tarnlink
