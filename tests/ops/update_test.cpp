// Update as an operation against the simulated probe over UDP loopback: a file that would not
// make a working image is refused before anything is erased, --verify reads the image back
// before its marker, and the newest file is opened under the name the search found.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/fw_files.h"
#include "firmware/image_header.h"
#include "firmware/program.h"
#include "link/link.h"
#include "loader/fields.h"
#include "loader/flash_ops.h"
#include "loader/loader_codes.h"
#include "ops/firmware_scan.h"
#include "ops/operator_texts.h"
#include "ops/probe_ops.h"
#include "platform/exe_path.h"
#include "testkit/link_under_test.h"
#include "testkit/recording_status.h"
#include "testkit/temp_dir.h"
#include "tests/support/sim_fixture.h"
#include "tools/mkfw.h"

namespace tarnlink {
namespace {

using testing::RecordingStatus;
using testing::SimOnLoopback;
using testing::TempDir;

constexpr uint32_t kFlashBytes = 0x400000;

std::vector<uint8_t> Image(uint16_t version, uint32_t imageBytes, uint32_t seedOffset = 0) {
  mkfw::ImageOptions options;
  options.version = version;
  options.imageBytes = imageBytes;
  options.seed = version + seedOffset;
  return mkfw::MakeFirmwareImage(options);
}

std::string FileText(const std::vector<uint8_t>& image, uint32_t address = kFirmwareAddress) {
  return SrecFileText(image, address, SrecFormat{}, "ops test firmware", kMinFirmwareFileBytes);
}

// The file with one more data record just before its end record.
std::string WithRecord(const std::string& text, uint32_t address, std::vector<uint8_t> data) {
  const std::string record = SrecRecord(3, address, data, SrecLineEnd::kCrLf);
  const size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
  return text.substr(0, lastLine) + record + text.substr(lastLine);
}

// The line in the middle of the file changed by edit.
template <typename Edit>
std::string WithMiddleLineEdited(std::string text, Edit edit) {
  const size_t start = text.find('\n', text.size() / 2) + 1;
  const size_t end = text.find('\n', start);
  std::string line = text.substr(start, end - start);
  edit(line);
  return text.replace(start, end - start, line);
}

class OpsUpdateTest : public ::testing::Test {
 protected:
  OpsUpdateTest() { EXPECT_EQ(probe_.link_.Open(sim_.Spec()), 0); }

  UpdateResult Update(const std::filesystem::path& file, bool verify = false) {
    UpdateRequest request;
    request.file = file;
    request.verify = verify;
    status_.Clear();
    return OpUpdate(context_, status_, request, {});
  }
  uint64_t Requests(char letter) { return sim_->GetCounters().requests[letter]; }

  SimOnLoopback sim_;
  testing::LinkUnderTest probe_;
  ProbeContext context_{probe_.link_, probe_.loader_, probe_.reader_, {}};
  RecordingStatus status_;
  TempDir files_;
};

// Each of these files would leave the probe without working firmware: the erase would come
// first and the fault only show later, or never. They are refused before the first erase and the
// flash keeps every byte of the working image it held.
TEST_F(OpsUpdateTest, FileThatCannotMakeAWorkingImageIsRefusedBeforeAnythingIsErased) {
  const std::vector<uint8_t> good = Image(7, 64 * 1024);
  ASSERT_EQ(Update(files_.WriteFile("KV7LNKFW.007", FileText(good))).code, 0) << status_.Current();
  ASSERT_EQ(sim_->LoadedFirmwareVersion(), 7);

  std::vector<uint8_t> wrapping = Image(8, 64 * 1024);
  PutBe32(wrapping.data() + 12, 0x3FFC0000);  // 4 * words wraps at 32 bits to below the limits
  std::vector<uint8_t> badKind = Image(8, 64 * 1024);
  PutBe32(badKind.data() + 24, 2);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a record with a wrong checksum mid-file",
       WithMiddleLineEdited(FileText(Image(8, 64 * 1024)),
                            [](std::string& line) { line[line.size() - 2] ^= 1; })},
      {"a NUL byte inside a record line mid-file",
       WithMiddleLineEdited(FileText(Image(8, 64 * 1024)),
                            [](std::string& line) { line.insert(0, 1, '\0'); })},
      {"an image of 1 MiB + 4 KiB, past the firmware region", FileText(Image(8, 0x101000))},
      {"a record at 0x200000, past the firmware region",
       WithRecord(FileText(Image(8, 64 * 1024)), 0x200000, {1, 2, 3, 4})},
      {"a record in the setup sector", WithRecord(FileText(Image(8, 64 * 1024)), 0x6000, {1, 2, 3, 4})},
      {"a header whose word count wraps", FileText(wrapping)},
      {"a header of the wrong image kind", FileText(badKind)},
      {"no image header at 0x100000", FileText(Image(8, 64 * 1024), kFirmwareAddress + 0x10000)},
  };
  const std::vector<uint8_t> before = sim_->ReadFlash(0, kFlashBytes);
  const uint64_t erases = Requests('g'), programs = Requests('h');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const UpdateResult result = Update(files_.WriteFile("KV7LNKFW.008", c.text));
    EXPECT_EQ(result.code, kInvalidFirmwareFile);
    EXPECT_EQ(result.failedStage, UpdateStage::kProgram);
    EXPECT_EQ(status_.Texts(), std::vector<std::string>{kInvalidFirmwareFileText});
    EXPECT_EQ(result.messageText, kFirmwareUpdateFailedText);
    EXPECT_EQ(result.statusText, kUpdateFailedText);
    EXPECT_EQ(Requests('g'), erases);
    EXPECT_EQ(Requests('h'), programs);
    EXPECT_TRUE(sim_->ReadFlash(0, kFlashBytes) == before) << "the flash changed";
    EXPECT_EQ(sim_->LoadedFirmwareVersion(), 7);
  }
}

// Verify reads the image back before the marker: flash that does not hold the file is left
// unmarked, so the probe never boots it, and the first differing address is reported.
TEST_F(OpsUpdateTest, VerifyLeavesAnImageThatDiffersUnmarked) {
  const std::vector<uint8_t> image = Image(9, 64 * 1024);
  const auto file = files_.WriteFile("KV7LNKFW.009", FileText(image));
  sim::Faults faults;
  faults.wornBytesAt = {kFirmwareAddress + 0x4321};
  sim_->SetFaults(faults);

  const UpdateResult result = Update(file, true);
  EXPECT_EQ(result.code, kIllegalData);
  EXPECT_EQ(result.failedStage, UpdateStage::kVerify);
  EXPECT_EQ(result.differingBytes, 1u);
  EXPECT_EQ(result.firstDifferenceAddress, kFirmwareAddress + 0x4321);
  EXPECT_EQ(result.firstDifferenceFile, image[0x4321]);
  EXPECT_EQ(result.firstDifferenceFlash, image[0x4321] ^ 1);
  EXPECT_EQ(status_.Current(), kVerifyFailedText);
  EXPECT_EQ(result.statusText, kUpdateFailedText);
  const std::vector<uint8_t> marker = sim_->ReadFlash(kFirmwareAddress, 4);
  EXPECT_EQ(marker, std::vector<uint8_t>(image.begin(), image.begin() + 4)) << "the image was marked";
  EXPECT_EQ(sim_->LoadedFirmwareVersion(), 0);

  // On sound flash the same file verifies, and only then is it marked.
  sim_->SetFaults({});
  const UpdateResult again = Update(file, true);
  ASSERT_EQ(again.code, 0) << status_.Current();
  std::vector<uint8_t> expected = image;
  std::copy(kImageMarker.begin(), kImageMarker.end(), expected.begin());
  EXPECT_EQ(sim_->ReadFlash(kFirmwareAddress, static_cast<uint32_t>(image.size())), expected);
  EXPECT_EQ(again.identity.loadedVersion, 9);
  const auto& texts = status_.Texts();
  const auto verified = std::find(texts.begin(), texts.end(), kVerifyPassedText);
  const auto marked = std::find(texts.begin(), texts.end(), "Programming Firmware ... passed!");
  EXPECT_TRUE(verified < marked) << "verify must come before the marker";
}

// One rule for both front ends: program unless the probe already holds the file's version.
TEST(NeedsProgramming, UnlessTheProbeHoldsTheFilesVersion) {
  const struct {
    const char* what;
    ProgramChoice choice;
    bool program;
  } cases[] = {
      {"newer file", {.fileVersion = 102, .loadedVersion = 101}, true},
      {"older file", {.fileVersion = 100, .loadedVersion = 101}, true},
      {"same version", {.fileVersion = 101, .loadedVersion = 101}, false},
      {"same version, forced", {.fileVersion = 101, .loadedVersion = 101, .force = true}, true},
      {"probe without an image", {.fileVersion = 101, .loadedVersion = 0}, true},
      // The dialog: no file beside the tool (0) against a probe without an image.
      {"no file, no image", {.fileVersion = 0, .loadedVersion = 0}, false},
      {"no file, an image", {.fileVersion = 0, .loadedVersion = 101}, true},
      // tarnlink-cli: a file that carries no version never matches.
      {"file of unknown version, no image",
       {.fileVersion = 0, .fileVersionKnown = false, .loadedVersion = 0},
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(NeedsProgramming(c.choice), c.program) << c.what;
}

// Update reads the file once and programs the blocks it checked: a file that changes after the
// check (here rewritten in place as another version) does not reach the probe, whether the scan
// came from the caller (tarnlink-cli checks before it connects) or from Update itself (the file
// is rewritten as the region is erased).
TEST_F(OpsUpdateTest, ProgramsTheFileAsItWasChecked) {
  const std::vector<uint8_t> checked = Image(12, 40 * 1024);
  const std::string other = FileText(Image(13, 40 * 1024));
  for (const bool scanGiven : {true, false}) {
    SCOPED_TRACE(scanGiven ? "scan given" : "scanned by Update");
    const auto file = files_.WriteFile("KV7LNKFW.012", FileText(checked));
    const FirmwareScan scan = ScanFirmwareFile(context_.reader, file);
    ASSERT_TRUE(scan.Acceptable()) << scan.Problem();
    if (scanGiven) files_.WriteFile("KV7LNKFW.012", other);
    class RewritingStatus : public RecordingStatus {
     public:
      std::function<void()> onErase;
      void SetText(std::string_view text) override {
        if (text == "Erasing Firmware ..." && onErase) onErase();
        RecordingStatus::SetText(text);
      }
    } status;
    if (!scanGiven) status.onErase = [&] { files_.WriteFile("KV7LNKFW.012", other); };
    UpdateRequest request;
    request.file = file;
    request.scan = scanGiven ? &scan : nullptr;
    const UpdateResult result = OpUpdate(context_, status, request, {});
    ASSERT_EQ(result.code, 0) << status.Current();
    EXPECT_EQ(result.identity.loadedVersion, 12);
    std::vector<uint8_t> expected = checked;
    std::copy(kImageMarker.begin(), kImageMarker.end(), expected.begin());
    EXPECT_EQ(sim_->ReadFlash(kFirmwareAddress, static_cast<uint32_t>(checked.size())), expected);
  }
}

// The dialog's Update names no file, only the newest version: the file found in lower case is
// the file programmed.
TEST_F(OpsUpdateTest, NewestVersionInLowerCaseIsProgrammed) {
  TempDir tool;
  tool.WriteFile("kv7lnkfw.005", FileText(Image(5, 32 * 1024)));
  ASSERT_EQ(FwFindNewest(tool.path(), kFirmwareId), 5);
  context_.firmwareDirectories = {tool.path()};
  UpdateRequest request;
  request.version = 5;
  const UpdateResult result = OpUpdate(context_, status_, request, {});
  EXPECT_EQ(result.code, 0) << status_.Current();
  EXPECT_EQ(result.identity.loadedVersion, 5);
}

// The newest version over the folder beside the tool and the per-user folder is the one offered,
// and Update programs the very file the search found: the flash ends holding that file's image.
// On equal versions the file beside the tool wins; a per-user folder that is missing is no fault.
TEST_F(OpsUpdateTest, NewestOverToolAndPerUserFolderIsTheFileProgrammed) {
  enum class Winner { kTool, kUser };
  const struct {
    const char* what;
    const char* toolName;  // nullptr: no file beside the tool
    const char* userName;  // nullptr: the per-user folder does not exist
    uint16_t toolVersion;
    uint16_t userVersion;
    Winner winner;
  } cases[] = {
      {"same version in both", "KV7LNKFW.006", "KV7LNKFW.006", 6, 6, Winner::kTool},
      {"newer in the per-user folder", "KV7LNKFW.006", "KV7LNKFW.009", 6, 9, Winner::kUser},
      {"newer in lower case in the per-user folder", "KV7LNKFW.006", "kv7lnkfw.011", 6, 11, Winner::kUser},
      {"only in the per-user folder", nullptr, "KV7LNKFW.004", 0, 4, Winner::kUser},
      {"newer beside the tool", "KV7LNKFW.010", "KV7LNKFW.003", 10, 3, Winner::kTool},
      {"no per-user folder", "KV7LNKFW.005", nullptr, 5, 0, Winner::kTool},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tool;
    TempDir home;
    const std::filesystem::path user = home / "tarnlink" / "firmware";
    // Equal versions get different images, so the flash tells which file was programmed.
    const std::vector<uint8_t> toolImage = Image(c.toolVersion, 24 * 1024, 1);
    const std::vector<uint8_t> userImage = Image(c.userVersion, 24 * 1024, 2);
    std::filesystem::path toolFile;
    std::filesystem::path userFile;
    if (c.toolName != nullptr) toolFile = tool.WriteFile(c.toolName, FileText(toolImage));
    if (c.userName != nullptr) {
      std::filesystem::create_directories(user);
      userFile = home.WriteFile(std::string("tarnlink/firmware/") + c.userName, FileText(userImage));
    }
    context_.firmwareDirectories = {tool.path(), user};

    const FwNewestFile newest = FwFindNewestFile(context_.firmwareDirectories, kFirmwareId);
    const bool userWins = c.winner == Winner::kUser;
    EXPECT_EQ(newest.version, userWins ? c.userVersion : c.toolVersion);
    EXPECT_EQ(newest.path, userWins ? userFile : toolFile);

    UpdateRequest request;
    request.version = newest.version;
    request.file = newest.path;
    status_.Clear();
    const UpdateResult result = OpUpdate(context_, status_, request, {});
    ASSERT_EQ(result.code, 0) << status_.Current();
    EXPECT_EQ(result.identity.loadedVersion, newest.version);
    std::vector<uint8_t> expected = userWins ? userImage : toolImage;
    std::copy(kImageMarker.begin(), kImageMarker.end(), expected.begin());
    EXPECT_EQ(sim_->ReadFlash(kFirmwareAddress, static_cast<uint32_t>(expected.size())), expected);
  }
}

// Update given only a version (no file) takes that version's file from the first folder that
// holds it: the per-user folder when the tool's own folder has none.
TEST_F(OpsUpdateTest, VersionAloneIsTakenFromTheFirstFolderThatHoldsIt) {
  TempDir tool;
  TempDir user;
  tool.WriteFile("KV7LNKFW.003", FileText(Image(3, 24 * 1024)));
  const std::vector<uint8_t> image = Image(8, 24 * 1024);
  user.WriteFile("KV7LNKFW.008", FileText(image));
  context_.firmwareDirectories = {tool.path(), user.path()};
  UpdateRequest request;
  request.version = 8;
  const UpdateResult result = OpUpdate(context_, status_, request, {});
  ASSERT_EQ(result.code, 0) << status_.Current();
  std::vector<uint8_t> expected = image;
  std::copy(kImageMarker.begin(), kImageMarker.end(), expected.begin());
  EXPECT_EQ(sim_->ReadFlash(kFirmwareAddress, static_cast<uint32_t>(expected.size())), expected);
}

}  // namespace
}  // namespace tarnlink
