// The programming sequence against the simulated probe over UDP loopback and over a pty.
#include "firmware/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "firmware/fw_files.h"
#include "firmware/image_header.h"
#include "firmware/srec.h"
#include "link/link.h"
#include "loader/fields.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "testkit/link_under_test.h"
#include "testkit/recording_status.h"
#include "testkit/tap_udp_socket.h"
#include "testkit/temp_dir.h"
#include "tests/firmware/srec_test_util.h"
#include "tests/support/sim_fixture.h"
#include "tools/mkfw.h"

namespace tarnlink {
namespace {

using testing::RecordingStatus;
using testing::SimOnLoopback;
using testing::TempDir;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRegionBytes = 0x100000;  // the sixteen 64 KB sectors of the firmware region
constexpr char kPassed[] = "Programming Firmware ... passed!";
constexpr char kFailed[] = "Programming Firmware ... failed!";
constexpr char kInvalid[] = "Invalid Firmware File!";
constexpr char kBlockFailed[] = "Firmware: Programming Flash ... failed!";

std::string Percent(const char* format, uint32_t percent) {
  char text[80];
  std::snprintf(text, sizeof text, format, percent);
  return text;
}

// The erase shows a bare heading, then one percentage per sector computed as step * 100 / 16 with
// integer division: sector 1 gives 6%, sector 3 gives 18% and sector 16 gives 100%.
std::vector<std::string> EraseTexts() {
  std::vector<std::string> texts{"Erasing Firmware ..."};
  for (uint32_t step = 1; step <= 16; ++step)
    texts.push_back(Percent("Erasing Firmware ... ( %u%% )", step * 100 / 16));
  return texts;
}

// For each block of the file, the progress text that programming it shows (none when the
// percentage has not changed), starting after the erase's 100%.
std::vector<std::optional<std::string>> BlockProgressTexts(const std::filesystem::path& path) {
  FwTextFile file;
  EXPECT_TRUE(file.Open(path));
  FwReader reader;
  std::vector<std::optional<std::string>> texts;
  // Starting at 100 hides a first block whose percentage is also 100, since the erase has just
  // shown 100%.
  uint32_t last = 100;
  uint8_t block[kBlockBytes];
  uint32_t address = 0;
  while (reader.ReadBlock(file, address, block) > 0) {
    // The percentage comes from the file position after the block, not from image bytes,
    // truncated: 50999 of 100000 bytes shows 50%.
    const auto percent = static_cast<uint32_t>(file.PositionBytes() * 100 / file.LengthBytes());
    if (percent == last) {
      texts.push_back(std::nullopt);
    } else {
      texts.push_back(Percent("Firmware: Programming Flash ... ( %u%% )", percent));
    }
    last = percent;
  }
  return texts;
}

// What the firmware region holds after an image was programmed (and marked, if so).
Bytes RegionWith(const Bytes& image, size_t programmedBytes, bool marked) {
  // Bytes outside the programmed part read 0xFF, as the erase leaves them; a marked image then has
  // its first bytes replaced by kImageMarker.
  Bytes region(kRegionBytes, 0xFF);
  std::copy(image.begin(), image.begin() + static_cast<long>(programmedBytes), region.begin());
  if (marked) std::copy(kImageMarker.begin(), kImageMarker.end(), region.begin());
  return region;
}

std::string FirmwareText(const Bytes& image, SrecFormat format = {4, 32, SrecLineEnd::kCrLf},
                         uint64_t minFileBytes = kMinFirmwareFileBytes) {
  return SrecFileText(image, kFirmwareAddress, format, "KV7LNKFW", minFileBytes);
}

struct Request {
  char letter;
  uint32_t address;
  Bytes data;  // for 'h': the bytes to program
};

class FwProgramTest : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void SetUp() override {
    tap_.onSend = [this](const testing::TapUdpSocket::Frame& frame) {
      // The first two bytes of each frame are dropped, so a stored payload starts at the request
      // letter.
      if (frame.size() > 2) sent_.emplace_back(frame.begin() + 2, frame.end());
    };
  }
  void TearDown() override { link_.Close(); }

  sim::SimProbe& Start(sim::ProbeConfig config = {}) {
    sim_ = std::make_unique<SimOnLoopback>(std::move(config));
    EXPECT_EQ(link_.Open(sim_->Spec()), 0);
    // Old contents of the firmware region, which the sequence must erase.
    sim_->probe().WriteFlash(kFirmwareAddress + 0x1000, Bytes(0x20000, 0x00));
    // Clearing here drops the frames from opening the link, so the counts in the tests cover only
    // the programming sequence.
    sent_.clear();
    return sim_->probe();
  }

  std::filesystem::path WriteFirmware(uint16_t version, const std::string& text) {
    char name[16];
    // %03u gives suffixes such as .077 and .009, matching the names FwProgramFile looks for.
    std::snprintf(name, sizeof name, "KV7LNKFW.%03u", static_cast<unsigned>(version));
    return dir_.WriteFile(name, text);
  }

  std::vector<Request> Sent(char letter) const {
    std::vector<Request> requests;
    for (const Bytes& payload : sent_) {
      // Requests are told apart by their first payload byte. In these tests 'g' erases a sector,
      // 'h' programs a block and 'e' reads the header back.
      if (payload.empty() || payload[0] != static_cast<uint8_t>(letter)) continue;
      Request request{letter, 0, {}};
      // Bytes 1 to 4 hold the big-endian address, and a program request's data starts at byte 7; a
      // shorter payload keeps address 0 and empty data.
      if (payload.size() >= 5) GetBe32(payload.data() + 1, request.address);
      if (letter == 'h' && payload.size() >= 7) request.data.assign(payload.begin() + 7, payload.end());
      requests.push_back(std::move(request));
    }
    return requests;
  }

  Bytes Region() { return sim_->probe().ReadFlash(kFirmwareAddress, kRegionBytes); }

  // The tests expect 0 when flash holds no marked image, and the programmed version once the
  // marker is written.
  uint16_t LoadedVersion() {
    uint16_t loaderVersion = 0, firmwareVersion = 0xFFFF;
    std::string serial;
    EXPECT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
    return firmwareVersion;
  }

  TempDir dir_;
  testing::TapUdpSocket tap_{media_};
  std::unique_ptr<SimOnLoopback> sim_;
  RecordingStatus status_;
  std::vector<Bytes> sent_;  // request payloads, in order
};

TEST_F(FwProgramTest, FullFileLandsInFlashMarkedAndIdentified) {
  Start();
  const Bytes image = mkfw::MakeFirmwareImage({.version = 77, .imageBytes = 70001});
  const auto path = WriteFirmware(77, FirmwareText(image));

  ASSERT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 77, status_), 0);

  std::vector<std::string> expected = EraseTexts();
  expected.push_back("Programming Firmware ...");
  // The expected texts are the erase steps, a heading, only the block percentages that changed,
  // and the pass text last.
  for (const auto& text : BlockProgressTexts(path)) {
    if (text) expected.push_back(*text);
  }
  expected.push_back(kPassed);
  EXPECT_EQ(status_.Texts(), expected);
  EXPECT_EQ(expected[expected.size() - 2], "Firmware: Programming Flash ... ( 100% )");

  EXPECT_TRUE(Region() == RegionWith(image, image.size(), true)) << "flash differs from the file";
  const auto programs = Sent('h');
  // 70001 bytes make (70001 + 1023) / 1024 = 69 blocks, plus one more program request for the
  // marker: 70 in all.
  ASSERT_EQ(programs.size(), (70001 + 1023) / 1024 + 1);
  EXPECT_EQ(programs.back().address, kFirmwareAddress);
  EXPECT_EQ(programs.back().data, Bytes(kImageMarker.begin(), kImageMarker.end()));
  // 68 full blocks hold 69632 bytes, so the last block carries 369 bytes, raised to 372 with three
  // 0xFF bytes.
  EXPECT_EQ(programs[programs.size() - 2].data.size(), 70001 % 1024 + 3)
      << "the last block is padded to whole words";
  // One erase request for each 64 KB sector of the region.
  EXPECT_EQ(Sent('g').size(), 16u);
  EXPECT_EQ(LoadedVersion(), 77);
}

TEST_F(FwProgramTest, BlocksArePaddedToWholeWords) {
  Start();
  const Bytes image = mkfw::MakeFirmwareImage({.version = 3, .imageBytes = 0x1000});
  // Three runs with gaps between them: 32 bytes, 0x3FD = 1021 bytes and 5 bytes. Each becomes its
  // own block, and the last two are raised to 1024 and 8 bytes.
  std::string text =
      testing::Records(3, kFirmwareAddress, Bytes(image.begin(), image.begin() + 32), 32) +
      testing::Records(3, kFirmwareAddress + 0x400, Bytes(image.begin() + 0x400, image.begin() + 0x7FD), 32) +
      testing::Records(3, kFirmwareAddress + 0x900, Bytes(image.begin() + 0x900, image.begin() + 0x905), 32);
  // Given a minimum of what is still missing, the empty-image text brings the file to exactly
  // kMinFirmwareFileBytes.
  text += SrecFileText({}, kFirmwareAddress, {}, "pad", kMinFirmwareFileBytes - text.size());
  WriteFirmware(3, text);

  ASSERT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 3, status_), 0);
  const auto programs = Sent('h');
  // Three data blocks and the marker.
  ASSERT_EQ(programs.size(), 4u);
  const Bytes ff3(3, 0xFF);
  Bytes block1021(image.begin() + 0x400, image.begin() + 0x7FD);
  block1021.insert(block1021.end(), ff3.begin(), ff3.end());
  Bytes block5(image.begin() + 0x900, image.begin() + 0x905);
  block5.insert(block5.end(), ff3.begin(), ff3.end());
  EXPECT_EQ(programs[0].data, Bytes(image.begin(), image.begin() + 32));
  EXPECT_EQ(programs[1].address, kFirmwareAddress + 0x400);
  EXPECT_EQ(programs[1].data, block1021);
  EXPECT_EQ(programs[2].address, kFirmwareAddress + 0x900);
  EXPECT_EQ(programs[2].data, block5);
  EXPECT_EQ(status_.Current(), kPassed);
}

TEST_F(FwProgramTest, SmallestFileSize) {
  const Bytes image = mkfw::MakeFirmwareImage({.version = 12, .imageBytes = 2000});
  for (uint64_t size : {kMinFirmwareFileBytes - 1, kMinFirmwareFileBytes}) {
    // Each size gets a fresh simulated probe and link, so the second run is not affected by the
    // first.
    Start();
    status_.Clear();
    WriteFirmware(12, FirmwareText(image, {4, 32, SrecLineEnd::kLf}, size));
    ASSERT_EQ(std::filesystem::file_size(dir_ / "KV7LNKFW.012"), size);
    const int result = FwProgramFile(loader_, reader_, dir_.path(), 12, status_);
    if (size < kMinFirmwareFileBytes) {
      EXPECT_EQ(result, kInvalidFirmwareFile);
      EXPECT_EQ(status_.Texts(), std::vector<std::string>{kInvalid});
      EXPECT_TRUE(sent_.empty()) << "nothing erased";
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(status_.Current(), kPassed);
      EXPECT_EQ(LoadedVersion(), 12);
    }
  }
}

TEST_F(FwProgramTest, NoFileToOpenLeavesEverythingAlone) {
  Start();
  WriteFirmware(0, FirmwareText(mkfw::MakeFirmwareImage({.version = 0})));
  WriteFirmware(256 % 1000, FirmwareText(mkfw::MakeFirmwareImage({.version = 256})));
  std::filesystem::create_directory(dir_ / "KV7LNKFW.044");  // found as the newest, but no file
  for (uint16_t version : {0, 256, 5, 44}) {                 // 5: no such file
    // Each of these ends in kInvalidFirmwareFile before any status text is shown or any request is
    // sent.
    EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), version, status_), kInvalidFirmwareFile)
        << version;
  }
  EXPECT_TRUE(status_.Texts().empty());
  EXPECT_TRUE(sent_.empty());
  // An empty path is refused the same way.
  EXPECT_EQ(FwProgramPath(loader_, reader_, {}, status_), kInvalidFirmwareFile);
  EXPECT_TRUE(status_.Texts().empty());
  EXPECT_TRUE(sent_.empty()) << "nothing erased";
}

TEST_F(FwProgramTest, BadRecordInTheMiddle) {
  Start();
  const Bytes image = mkfw::MakeFirmwareImage({.version = 8, .imageBytes = 8192});
  std::string text = FirmwareText(image);
  // Record 100 (bytes 3200 to 3231) gets a checksum one too high.
  size_t at = 0;
  // Each pass moves past one CRLF; the first one ends the header record.
  for (int line = 0; line < 1 + 100; ++line) at = text.find("\r\n", at) + 2;
  // The checksum is the last two hex digits before the line end.
  const size_t checksumAt = text.find("\r\n", at) - 2;
  unsigned checksum = 0;
  std::sscanf(text.substr(checksumAt, 2).c_str(), "%2X", &checksum);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", (checksum + 1) & 0xFF);
  text.replace(checksumAt, 2, digits);
  WriteFirmware(8, text);

  EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 8, status_), kInvalidFirmwareFile);
  EXPECT_EQ(status_.Current(), kInvalid);
  // All 16 sectors are erased first. Blocks 0 to 2 (bytes 0 to 3071) go out before the block
  // holding byte 3200 fails to parse.
  EXPECT_EQ(Sent('g').size(), 16u);
  EXPECT_EQ(Sent('h').size(), 3u);
  EXPECT_TRUE(Sent('e').empty()) << "no header check";
  EXPECT_TRUE(Region() == RegionWith(image, 3072, false)) << "the three blocks before it, nothing else";
}

TEST_F(FwProgramTest, FileWithoutDataRecords) {
  Start();
  // A file of padding only: the region is erased, no block is written, and the header read from
  // erased flash fails the check.
  WriteFirmware(4, SrecFileText({}, kFirmwareAddress, {}, "KV7LNKFW.004", kMinFirmwareFileBytes));
  EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 4, status_), kInvalidFirmwareFile);
  EXPECT_EQ(status_.Current(), kInvalid);
  EXPECT_EQ(Sent('g').size(), 16u);
  EXPECT_TRUE(Sent('h').empty());
  EXPECT_EQ(Sent('e').size(), 1u) << "the erased header is read back and fails";
  EXPECT_TRUE(Region() == Bytes(kRegionBytes, 0xFF));
}

TEST_F(FwProgramTest, HeaderThatFailsTheCheckIsNotMarked) {
  // Two corruptions the check rejects: flash address 0xFFFFF, below 0x100000, and a kind whose low
  // half is 0.
  for (const auto& [what, offset, value] :
       {std::tuple{"flash address", 4, 0xFFFFFu}, std::tuple{"image kind", 24, 0x10000u}}) {
    Start();
    status_.Clear();
    Bytes image = mkfw::MakeFirmwareImage({.version = 9, .imageBytes = 4096});
    PutBe32(image.data() + offset, value);
    WriteFirmware(9, FirmwareText(image));
    EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 9, status_), kInvalidFirmwareFile) << what;
    EXPECT_EQ(status_.Current(), kInvalid) << what;
    // 4096 bytes make four data blocks, with no marker request after them.
    EXPECT_EQ(Sent('h').size(), 4u) << what;
    EXPECT_TRUE(Region() == RegionWith(image, image.size(), false)) << what;
  }
}

TEST_F(FwProgramTest, ThirdBlockRejected) {
  sim::ProbeConfig config;
  // The fault is set at byte offset 2048, which is the third 1024-byte block.
  config.faults.programFailAt = {kFirmwareAddress + 2 * 1024};
  Start(config);
  const Bytes image = mkfw::MakeFirmwareImage({.version = 6, .imageBytes = 8192});
  const auto path = WriteFirmware(6, FirmwareText(image));

  EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 6, status_), kProgramFailed);
  const auto progress = BlockProgressTexts(path);
  std::vector<std::string> expected = EraseTexts();
  expected.push_back("Programming Firmware ...");
  for (int block = 0; block < 2; ++block) {
    if (progress[block]) expected.push_back(*progress[block]);
  }
  expected.push_back(kBlockFailed);
  // The block failure text comes before that block's own percentage, and the overall failure comes
  // last.
  if (progress[2]) expected.push_back(*progress[2]);
  expected.push_back(kFailed);
  EXPECT_EQ(status_.Texts(), expected);
  EXPECT_EQ(Sent('h').size(), 3u) << "no further block is sent";
  EXPECT_TRUE(Sent('e').empty());
  EXPECT_TRUE(Region() == RegionWith(image, 2048, false));
}

// A stop between two blocks sends nothing more: the blocks before it are in flash, no header read
// and no marker follow, so the probe holds no image it would start.
TEST_F(FwProgramTest, AStopBetweenBlocksLeavesTheImageUnmarked) {
  Start();
  const Bytes image = mkfw::MakeFirmwareImage({.version = 6, .imageBytes = 8192});
  WriteFirmware(6, FirmwareText(image));
  // Sixteen questions while erasing the region, then one before each block: stop before the fourth.
  status_.StopAtQuestion(16 + 4);

  EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 6, status_), kStoppedByOperator);
  EXPECT_EQ(Sent('g').size(), 16u);
  EXPECT_EQ(Sent('h').size(), 3u);
  EXPECT_TRUE(Sent('e').empty());
  EXPECT_TRUE(Region() == RegionWith(image, 3 * 1024, false));
  // Without the marker, the loader reports no firmware version.
  EXPECT_EQ(LoadedVersion(), 0);
  EXPECT_EQ(status_.Current().rfind("Firmware: Programming Flash ... ( ", 0), 0u)
      << "the last progress stays, no failure text for a stop: " << status_.Current();
}

// A stop while the region is erased programs nothing and reports no failed erase.
TEST_F(FwProgramTest, AStopWhileErasingProgramsNothing) {
  Start();
  const Bytes image = mkfw::MakeFirmwareImage({.version = 6, .imageBytes = 8192});
  WriteFirmware(6, FirmwareText(image));
  // The fifth question comes during the erase, after four sector erases have been sent.
  status_.StopAtQuestion(5);

  EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 6, status_), kStoppedByOperator);
  EXPECT_EQ(Sent('g').size(), 4u);
  EXPECT_TRUE(Sent('h').empty());
  for (const std::string& text : status_.Texts()) EXPECT_EQ(text.find("failed"), std::string::npos) << text;
}

TEST_F(FwProgramTest, MarkerWriteFails) {
  sim::SimProbe& probe = Start();
  // Once the header is read back, the probe refuses to program at the region's start.
  tap_.onSend = [&](const testing::TapUdpSocket::Frame& frame) {
    if (frame.size() <= 2) return;
    sent_.emplace_back(frame.begin() + 2, frame.end());
    // The fault is armed only when the header read passes, so every data block succeeds and only
    // the marker write is refused.
    if (frame[2] == 'e') {
      sim::Faults faults;
      faults.programFailAt = {kFirmwareAddress};
      probe.SetFaults(faults);
    }
  };
  const Bytes image = mkfw::MakeFirmwareImage({.version = 21, .imageBytes = 5000});
  WriteFirmware(21, FirmwareText(image));

  EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 21, status_), kProgramFailed);
  EXPECT_EQ(status_.Current(), kFailed);
  // A failed marker write shows only the overall failure, not the per-block failure text.
  EXPECT_EQ(std::count(status_.Texts().begin(), status_.Texts().end(), kBlockFailed), 0);
  EXPECT_TRUE(Region() == RegionWith(image, image.size(), false)) << "every block in flash, unmarked";
  EXPECT_EQ(LoadedVersion(), 0);
}

TEST_F(FwProgramTest, FailedHeaderReadIsNotCheckedFromTheLastBlock) {
  Start();
  // The header is the last block sent, so the buffer would still hold a valid header.
  const Bytes image = mkfw::MakeFirmwareImage({.version = 30, .imageBytes = 4096});
  // The header's 32 bytes come after the rest of the image, so the block holding them is the last
  // one programmed.
  std::string text = testing::Records(3, kFirmwareAddress + 32, Bytes(image.begin() + 32, image.end()), 32) +
                     testing::Records(3, kFirmwareAddress, Bytes(image.begin(), image.begin() + 32), 32);
  text += SrecFileText({}, kFirmwareAddress, {}, "pad", kMinFirmwareFileBytes - text.size());
  WriteFirmware(30, text);
  // The loader's answer to the read comes back with a wrong letter: a malformed reply.
  tap_.onReceive = [](const testing::TapUdpSocket::Frame& request, uint8_t* reply, int length) {
    // Only the reply to a header read is altered; the frame's third byte is the letter.
    if (request.size() > 2 && request[2] == 'e' && length > 2) reply[2] = 'x';
  };

  EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 30, status_), kMalformedReply);
  EXPECT_EQ(status_.Current(), kFailed);
  EXPECT_EQ(Sent('h').size(), 5u) << "four data blocks, no marker";
  EXPECT_TRUE(Region() == RegionWith(image, image.size(), false));
  // Removed so Identify gets a normal reply.
  tap_.onReceive = nullptr;
  EXPECT_EQ(LoadedVersion(), 0);
}

TEST_F(FwProgramTest, EraseFailureStopsBeforeProgramming) {
  sim::ProbeConfig config;
  // The fault hits the third sector (0x20000 is two 64 KB sectors in), so three erase requests go
  // out and the third fails.
  config.faults.eraseFailAt = {kFirmwareAddress + 0x20000};
  Start(config);
  WriteFirmware(2, FirmwareText(mkfw::MakeFirmwareImage({.version = 2, .imageBytes = 4096})));
  EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), 2, status_), kEraseFailed);
  EXPECT_EQ(status_.Current(), "Erasing Firmware ... failed!");
  EXPECT_EQ(Sent('g').size(), 3u);
  EXPECT_TRUE(Sent('h').empty());
}

TEST_F(FwProgramTest, ReadErrorOfTheFileIsAnInvalidFile) {
  Start();
  const Bytes image = mkfw::MakeFirmwareImage({.version = 14, .imageBytes = 8192});
  const auto path = WriteFirmware(14, FirmwareText(image));
  testing::FailingTextFile file(7000);  // in the middle of the data records
  ASSERT_TRUE(file.Open(path));
  EXPECT_EQ(FwProgramOpenFile(loader_, reader_, file, status_), kInvalidFirmwareFile);
  // The sequence closes the file when reading it fails.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(status_.Current(), kInvalid);
  EXPECT_TRUE(Sent('e').empty()) << "a cut file is never checked or marked";
  // Two 1024-byte blocks go out before the read fails.
  EXPECT_EQ(Sent('h').size(), 2u) << "the blocks read before the failure";
  EXPECT_EQ(LoadedVersion(), 0);
}

// Runs the same sequence over a simulated serial line instead of UDP loopback, with no frame tap.
class FwProgramOverPty : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void TearDown() override { link_.Close(); }

  TempDir dir_;
};

TEST_F(FwProgramOverPty, NewestFileMadeByTheMakerIsProgrammed) {
  const Bytes image = mkfw::MakeFirmwareImage({.version = 123, .imageBytes = 30000});
  dir_.WriteFile("KV7LNKFW.123",
                 SrecFileText(image, kFirmwareAddress, {3, 250, SrecLineEnd::kCrLf}, "x", 100000));
  dir_.WriteFile("KV7LNKFW.099", "older");
  testing::SimOnPty sim;
  ASSERT_EQ(link_.Open(sim.Spec(115200)), 0);

  // The newest version is chosen by file name: 123 wins over 099, whose contents are not firmware
  // at all.
  const uint16_t newest = FwFindNewest(dir_.path(), kFirmwareId);
  ASSERT_EQ(newest, 123);
  RecordingStatus status;
  EXPECT_EQ(FwProgramFile(loader_, reader_, dir_.path(), newest, status), 0);
  EXPECT_EQ(status.Current(), kPassed);
  EXPECT_TRUE(sim->ReadFlash(kFirmwareAddress, kRegionBytes) == RegionWith(image, image.size(), true));
  uint16_t loaderVersion = 0, firmwareVersion = 0;
  std::string serial;
  ASSERT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
  EXPECT_EQ(firmwareVersion, 123);
}

}  // namespace
}  // namespace tarnlink
