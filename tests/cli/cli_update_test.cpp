// update against the simulated probe: programming, --verify, --dry-run, --force, the newest file
// beside the tool, and the files and faults that make it fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "firmware/image_header.h"
#include "loader/flash_ops.h"
#include "ops/version_text.h"
#include "tests/cli/cli_probe_media.h"
#include "tests/cli/json_parse.h"
#include "tools/mkfw.h"

namespace tarnlink::testing {
namespace {

using namespace tarnlink::cli;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each TEST_P runs once per medium listed in the instantiation below; files_ holds the firmware
// files of one run.
class CliUpdateTest : public CliProbeTest {
 protected:
  TempDir files_;
};

TEST_P(CliUpdateTest, ProgramsTheNamedFileAndVerifiesIt) {
  StartProbe();
  // 48 * 1024 bytes makes the 48-block image that the read-back count below relies on.
  const auto file = files_.WriteFile("KV7LNKFW.123", FirmwareText(123, 48 * 1024));
  const CliRun run = Run({"update", file.string(), "--verify"});
  ASSERT_EQ(run.status, kExitOk) << run.All();
  EXPECT_TRUE(Has(run.out, "Updating firmware passed!\nLoaded Version: 1.23\n")) << run.out;
  EXPECT_TRUE(Has(run.err, "Programming Firmware ... passed!")) << run.err;
  EXPECT_TRUE(Has(run.err, "Verifying Flash ... passed!")) << run.err;
  EXPECT_TRUE(Has(run.err, "Firmware: Programming Flash ... ( 100% )")) << run.err;

  mkfw::ImageOptions image;
  image.version = 123;
  image.imageBytes = 48 * 1024;
  // Built again from the same options, with the marker copied over its first bytes, as the probe
  // holds the image once the update marks it valid.
  std::vector<uint8_t> expected = mkfw::MakeFirmwareImage(image);
  std::copy(kImageMarker.begin(), kImageMarker.end(), expected.begin());
  EXPECT_EQ(probe().ReadFlash(kFirmwareAddress, image.imageBytes), expected);
  // The read-back covers the whole image: 48 blocks, after the header check's one read.
  EXPECT_GE(Requests(probe(), 'e'), 49u);
}

TEST_P(CliUpdateTest, VerifyCatchesFlashThatDiffersFromTheFileAndLeavesItUnmarked) {
  // Worn flash: one byte of the image comes out with a bit flipped, while the loader reports
  // every block programmed.
  sim::ProbeConfig config;
  config.faults.wornBytesAt = {0x100A05};
  StartProbe(config);
  const auto file = files_.WriteFile("KV7LNKFW.020", FirmwareText(20));

  const CliRun unverified = Run({"update", file.string()});
  EXPECT_EQ(unverified.status, kExitOk) << "without --verify the difference goes unnoticed\n"
                                        << unverified.All();

  mkfw::ImageOptions image;
  image.version = 20;
  image.imageBytes = 48 * 1024;
  // Image index 0xA05 is the byte written at 0x100A05; the worn flash gives it back with the
  // lowest bit flipped, hence fileByte ^ 1 in the message below.
  const uint8_t fileByte = mkfw::MakeFirmwareImage(image)[0xA05];
  // --force programs the same version over again after the first run loaded it.
  const CliRun run = Run({"update", file.string(), "--verify", "--force"});
  EXPECT_EQ(run.status, kExitFailed) << run.All();
  EXPECT_TRUE(Has(run.err, "Verifying Flash ... failed!")) << run.err;
  char where[128];
  std::snprintf(where, sizeof where,
                "1 byte differs from the file, the first at 0x00100A05 (flash 0x%02X, file 0x%02X)",
                fileByte ^ 1, fileByte);
  EXPECT_TRUE(Has(run.err, where)) << run.err;
  EXPECT_TRUE(Has(run.err, "The image was not marked valid")) << run.err;
  EXPECT_TRUE(Has(run.err, "Updating firmware failed!")) << run.err;
  EXPECT_FALSE(Has(run.out, "passed")) << run.out;
  EXPECT_FALSE(Has(run.err, "Programming Firmware ... passed!")) << run.err;
  // The marker was never written: the probe does not boot the image.
  EXPECT_EQ(probe().ReadFlash(kFirmwareAddress, 4), std::vector<uint8_t>(4, 0xFF));
  EXPECT_EQ(probe().LoadedFirmwareVersion(), 0);
}

TEST_P(CliUpdateTest, DryRunChecksFileAndProbeAndWritesNothing) {
  StartProbe();
  const auto file = files_.WriteFile("KV7LNKFW.031", FirmwareText(31));
  // The first 64 KiB of the region, to prove a dry run leaves them as they were.
  const auto before = probe().ReadFlash(kFirmwareAddress, 0x10000);
  const CliRun run = Run({"update", file.string(), "--dry-run"});
  EXPECT_EQ(run.status, kExitOk) << run.All();
  EXPECT_TRUE(Has(
      run.out, "Dry run: update would erase the firmware region and program the file. Nothing was written."))
      << run.out;
  // Requests counts probe requests by command letter: exactly one 'd' and none of 'g', 'h' or 'q'.
  EXPECT_EQ(Requests(probe(), 'd'), 1u);
  for (char letter : {'g', 'h', 'q'}) EXPECT_EQ(Requests(probe(), letter), 0u) << letter;
  EXPECT_EQ(probe().ReadFlash(kFirmwareAddress, 0x10000), before);
}

TEST_P(CliUpdateTest, InvalidFileIsRefusedBeforeAnythingIsErased) {
  StartProbe();
  // A valid file whose last data record has lost a character: the reader would only find it
  // after the firmware region was erased and most of the image programmed.
  std::string text = FirmwareText(40);
  // The last S3 data record before the closing S7 record loses its character at offset 10, so the
  // break sits at the very end of the data.
  const size_t endRecord = text.rfind("S7");
  const size_t lastData = text.rfind("S3", endRecord);
  text.erase(lastData + 10, 1);
  const auto file = files_.WriteFile("KV7LNKFW.040", text);
  const CliRun run = Run({"update", file.string()});
  EXPECT_EQ(run.status, kExitInvalidFile) << run.All();
  EXPECT_TRUE(Has(run.err, "Invalid Firmware File!")) << run.err;
  EXPECT_TRUE(Has(run.err, "is not a valid record")) << run.err;
  // Zero transmissions: the whole file is rejected before anything is sent to the probe.
  EXPECT_EQ(probe().GetCounters().transmissions, 0u);
}

TEST_P(CliUpdateTest, ProgrammingFailureFailsTheUpdate) {
  sim::ProbeConfig config;
  // A failure inside the image, 0x800 past its start, so programming fails after it has begun.
  config.faults.programFailAt = {kFirmwareAddress + 0x800};
  StartProbe(config);
  const auto file = files_.WriteFile("KV7LNKFW.050", FirmwareText(50));
  const CliRun run = Run({"update", file.string(), "--verify"});
  EXPECT_EQ(run.status, kExitFailed) << run.All();
  EXPECT_TRUE(
      Has(run.err, "Programming Firmware ... failed!\nFirmware update failed!\nUpdating firmware failed!"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "-4007")) << run.err;
  EXPECT_EQ(Requests(probe(), 'e'), 0u) << "nothing to verify after a failed programming";
}

// Each TEST_P runs twice, once over UDP and once over a pty; MediumName names the two instances.
INSTANTIATE_TEST_SUITE_P(Media, CliUpdateTest, ::testing::Values(Medium::kUdp, Medium::kPty), MediumName);

// update without FILE takes the newest KV7LNKFW.ddd beside the tool, so the tool is copied into a
// folder of its own.
class CliUpdateNewestTest : public ::testing::Test {
 protected:
  // copy_file fails if the target exists, which a fresh TempDir per fixture avoids; owner_all
  // keeps the copy executable.
  CliUpdateNewestTest() {
    binary_ = tool_ / "tarnlink-cli";
    std::filesystem::copy_file(CliBinary(), binary_);
    std::filesystem::permissions(binary_, std::filesystem::perms::owner_all);
  }
  CliRun Update(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"update", "--address", sim_.address()};
    args.insert(args.end(), extra.begin(), extra.end());
    CliEnv env = config_.Env();
    env.binary = binary_;
    return RunCliProcess(args, env);
  }
  TempDir tool_;
  std::filesystem::path binary_;
  IsolatedConfig config_;
  SimOnLoopback sim_;
};

TEST_F(CliUpdateNewestTest, ProgramsTheNewestAndSkipsItOnceLoaded) {
  const CliRun none = Update();
  EXPECT_EQ(none.status, kExitInvalidFile) << none.All();
  EXPECT_TRUE(Has(none.err, "no firmware file KV7LNKFW.ddd lies beside the tool or in " +
                                (config_.dataHome() / "tarnlink" / "firmware").string()))
      << none.err;

  // The version is read from the three digits: .012 loads as 0.12 and beats .004.
  tool_.WriteFile("KV7LNKFW.004", FirmwareText(4));
  tool_.WriteFile("KV7LNKFW.012", FirmwareText(12));
  const CliRun first = Update();
  ASSERT_EQ(first.status, kExitOk) << first.All();
  EXPECT_TRUE(Has(first.out, "Loaded Version: 0.12")) << first.out;
  const uint64_t erases = Requests(sim_.probe(), 'g');
  // 16 'g' requests is what one programming of this image costs; the later runs are measured
  // against it.
  EXPECT_EQ(erases, 16u);

  const CliRun again = Update();
  EXPECT_EQ(again.status, kExitOk) << again.All();
  EXPECT_TRUE(Has(again.err, "already holds version 0.12; nothing to program")) << again.err;
  // The count is unchanged, so nothing was erased on the second run.
  EXPECT_EQ(Requests(sim_.probe(), 'g'), erases);

  const CliRun forced = Update({"--force"});
  EXPECT_EQ(forced.status, kExitOk) << forced.All();
  // --force programs again and exactly doubles the count.
  EXPECT_EQ(Requests(sim_.probe(), 'g'), 2 * erases);
}

// The per-user folder joins the search: identify says where the newest file lies, and update
// programs that very file (the one beside the tool on equal versions). An XDG_DATA_HOME that is
// relative is ignored for ~/.local/share.
TEST_F(CliUpdateNewestTest, PerUserFolderJoinsTheSearch) {
  TempDir home;
  const std::filesystem::path dataUser = config_.dataHome() / "tarnlink" / "firmware";
  const std::filesystem::path homeUser = home / ".local" / "share" / "tarnlink" / "firmware";
  // beside and perUser are the versions written to the two folders and userWins says which file
  // must be found; on equal versions the file beside the tool wins. A relative XDG_DATA_HOME sends
  // the per-user file to HOME's .local/share.
  const struct {
    const char* what;
    const char* xdgDataHome;  // nullptr: the isolated one
    uint16_t beside;
    uint16_t perUser;
    bool userWins;
  } cases[] = {
      {"newer per user", nullptr, 12, 13, true},
      {"same version", nullptr, 14, 14, false},
      {"newer beside the tool", nullptr, 16, 15, false},
      {"relative XDG_DATA_HOME", "data", 17, 18, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both per-user folders are emptied and the tool folder cut back to the binary, so no file of
    // an earlier case competes.
    std::filesystem::remove_all(dataUser);
    std::filesystem::remove_all(homeUser);
    for (const auto& entry : std::filesystem::directory_iterator(tool_.path()))
      if (entry.path() != binary_) std::filesystem::remove(entry.path());
    const std::filesystem::path user = c.xdgDataHome == nullptr ? dataUser : homeUser;
    std::filesystem::create_directories(user);
    char name[16];
    std::snprintf(name, sizeof name, "KV7LNKFW.%03u", unsigned{c.beside});
    // Seeds 1 and 2 make the two images differ even at equal versions, so the flash shows which
    // file was programmed.
    const auto besideFile = tool_.WriteFile(name, FirmwareText(c.beside, 48 * 1024, 1));
    std::snprintf(name, sizeof name, "KV7LNKFW.%03u", unsigned{c.perUser});
    const auto userFile = user / name;
    std::ofstream(userFile) << FirmwareText(c.perUser, 48 * 1024, 2);
    CliEnv env = config_.Env();
    env.binary = binary_;
    env.vars["HOME"] = home.path().string();
    if (c.xdgDataHome != nullptr) env.vars["XDG_DATA_HOME"] = c.xdgDataHome;
    const uint16_t newest = c.userWins ? c.perUser : c.beside;
    const std::string newestFile = (c.userWins ? userFile : besideFile).string();

    const CliRun identify = RunCliProcess({"identify", "--address", sim_.address()}, env);
    EXPECT_TRUE(Has(identify.out, "Newest File: " + newestFile + "\n")) << identify.All();
    const CliRun json = RunCliProcess({"identify", "--address", sim_.address(), "--json"}, env);
    const std::optional<JsonValue> parsed = ParseJson(json.out);
    ASSERT_TRUE(parsed.has_value()) << json.All();
    EXPECT_EQ((*parsed)["newestFile"].text, newestFile);
    EXPECT_EQ((*parsed)["newestVersion"].text, VersionText(newest));

    // --force makes every case program, even when the probe already holds that version from an
    // earlier case.
    const CliRun update = RunCliProcess({"update", "--address", sim_.address(), "--force"}, env);
    ASSERT_EQ(update.status, kExitOk) << update.All();
    mkfw::ImageOptions options;
    options.version = newest;
    options.imageBytes = 48 * 1024;
    options.seed = c.userWins ? 2 : 1;
    std::vector<uint8_t> image = mkfw::MakeFirmwareImage(options);
    std::copy(kImageMarker.begin(), kImageMarker.end(), image.begin());
    // The found file's image with the marker over its first bytes must be exactly what the flash
    // holds.
    EXPECT_TRUE(sim_->ReadFlash(kFirmwareAddress, static_cast<uint32_t>(image.size())) == image)
        << "the probe holds the found file's image";
  }
}

// A text sink that runs an action once a given text has been written to it.
class WatchingBuffer : public std::stringbuf {
 public:
  // Used as the error stream of an in-process run, so the action runs right as the watched status
  // text is written.
  WatchingBuffer(std::string trigger, std::function<void()> action)
      : trigger_(std::move(trigger)), action_(std::move(action)) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto written = std::stringbuf::xsputn(s, n);
    // std::exchange empties action_ before calling it, so the action runs once even though the
    // trigger stays in the buffer while later writes arrive.
    if (action_ && str().find(trigger_) != std::string::npos) std::exchange(action_, nullptr)();
    return written;
  }

 private:
  std::string trigger_;
  std::function<void()> action_;
};

// In-process, so that the flash can change between programming and the read-back: a bit that
// falls inside the firmware region right after the last block was programmed, as the read-back
// before the marker begins.
TEST(CliVerifyInProcessTest, CatchesAByteChangedAfterProgramming) {
  SimOnLoopback sim;
  TempDir files;
  const auto file = files.WriteFile("KV7LNKFW.061", FirmwareText(61));
  // The trigger is the verify step's status text, so the flash changes after programming and
  // before the read-back.
  WatchingBuffer errBuffer("Verifying Flash ...",
                           [&] { sim->WriteFlash(kFirmwareAddress + 0x1234, std::vector<uint8_t>{0x00}); });
  std::ostream err(&errBuffer);
  std::ostringstream out;
  std::istringstream in;
  CliIo io{out, err, in};
  InProcessProbe probe;
  const int status =
      RunCli({"update", file.string(), "--verify", "--address", sim.address()}, io, probe.context);
  EXPECT_EQ(status, kExitFailed) << errBuffer.str();
  // Byte 0x1234 of the image, written as 0x00, must be reported at its flash address with the
  // flash value 0x00.
  EXPECT_TRUE(Has(errBuffer.str(), "the first at 0x00101234 (flash 0x00, file ")) << errBuffer.str();
  EXPECT_EQ(sim->ReadFlash(kFirmwareAddress, 4), std::vector<uint8_t>(4, 0xFF)) << "the image was marked";
}

}  // namespace
}  // namespace tarnlink::testing
