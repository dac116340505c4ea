// backup, update --backup and setup --show against the simulated probe, on UDP and on the pty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/exit_codes.h"
#include "firmware/image_header.h"
#include "loader/flash_ops.h"
#include "loader/setup_record.h"
#include "tests/cli/cli_probe_media.h"
#include "tests/cli/json_parse.h"
#include "tools/mkfw.h"

namespace tarnlink::testing {
namespace {

using namespace tarnlink::cli;

// The length of the region these tests read and compare: 0x100000 = 1,048,576 bytes from
// kFirmwareAddress.
constexpr uint32_t kRegionBytes = 0x100000;

// Substring test on captured output.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// CliProbeTest supplies the probe and the medium parameter. Region reads the whole region, so
// regions from two probes can be compared with ==.
class CliBackupTest : public CliProbeTest {
 protected:
  std::vector<uint8_t> Region() { return probe().ReadFlash(kFirmwareAddress, kRegionBytes); }
  // Holds the firmware images and backup files of one test.
  TempDir files_;
};

// A backup of a probe holding a marked image, programmed into an erased probe, gives the same
// firmware region byte for byte.
TEST_P(CliBackupTest, BackupRestoredIntoAnErasedProbeGivesTheSameRegion) {
  StartProbe();
  // A 40 * 1024 = 40960 byte image with version 42. The backup reports this as "(40960 bytes,
  // version 0.42)" below.
  const auto image = files_.WriteFile("KV7LNKFW.042", FirmwareText(42, 40 * 1024));
  ASSERT_EQ(Run({"update", image.string()}).status, kExitOk);
  const std::vector<uint8_t> original = Region();

  const auto backup = files_ / "probe.s19";
  const CliRun saved = Run({"backup", backup.string()});
  ASSERT_EQ(saved.status, kExitOk) << saved.All();
  EXPECT_TRUE(Has(saved.out, "Backup saved to " + backup.string())) << saved.out;
  EXPECT_TRUE(Has(saved.err, "(40960 bytes, version 0.42)")) << saved.err;

  StartProbe();  // a fresh probe: its firmware region is erased
  // This proves the second StartProbe gave a probe without the first image, so the restore cannot
  // pass on bytes left over from it.
  ASSERT_EQ(probe().LoadedFirmwareVersion(), 0);
  const CliRun restored = Run({"update", backup.string(), "--verify"});
  ASSERT_EQ(restored.status, kExitOk) << restored.All();
  EXPECT_TRUE(Has(restored.out, "Loaded Version: 0.42")) << restored.out;
  // The comparison covers the whole region, not just the 40960 image bytes, so the bytes after the
  // image must match too.
  EXPECT_TRUE(Region() == original) << "the restored region differs from the original";
}

TEST_P(CliBackupTest, ProbeWithoutAMarkedImageSaysSoAndWritesNothing) {
  StartProbe();
  const auto backup = files_ / "none.s19";
  // The command runs once plain and once with --all. Both must fail, leave no backup file, and
  // leave no file named after the target with .partial.
  for (const auto& extra : {std::vector<std::string>{}, std::vector<std::string>{"--all"}}) {
    std::vector<std::string> args{"backup", backup.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun run = Run(args);
    EXPECT_EQ(run.status, kExitFailed) << run.All();
    EXPECT_TRUE(Has(run.err, "holds no marked image; nothing was saved")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_FALSE(std::filesystem::exists(files_ / "none.s19.partial"));
  }
}

TEST_P(CliBackupTest, UpdateWithBackupSavesTheOldImageBeforeErasing) {
  StartProbe();
  ASSERT_EQ(Run({"update", files_.WriteFile("KV7LNKFW.011", FirmwareText(11, 32 * 1024)).string()}).status,
            kExitOk);
  // The region as it stood with version 11, taken before the update that replaces it.
  const std::vector<uint8_t> old = Region();
  const auto backup = files_ / "old.s19";
  const CliRun run = Run({"update", files_.WriteFile("KV7LNKFW.012", FirmwareText(12, 48 * 1024)).string(),
                          "--backup", backup.string()});
  ASSERT_EQ(run.status, kExitOk) << run.All();
  // find returns npos, the largest size_t, when a text is missing. So a missing "Saved" line fails
  // this check, and the save must come before the erase in stderr.
  EXPECT_LT(run.err.find("Saved 0x100000"), run.err.find("Erasing Firmware")) << run.err;
  EXPECT_EQ(probe().LoadedFirmwareVersion(), 12);

  // Restores from the file that --backup wrote during the update.
  const CliRun back = Run({"update", backup.string()});
  ASSERT_EQ(back.status, kExitOk) << back.All();
  EXPECT_EQ(probe().LoadedFirmwareVersion(), 11);
  // The region was erased before the old image went back, so only the old image's bytes remain.
  EXPECT_TRUE(Region() == old);
}

// Every CliBackupTest runs twice, once over UDP and once over the pty.
INSTANTIATE_TEST_SUITE_P(Media, CliBackupTest, ::testing::Values(Medium::kUdp, Medium::kPty), MediumName);

// The whole region over UDP: every byte of it comes back, also bytes beyond the marked image.
TEST(CliBackupWholeRegion, AllSavesEveryByteOfTheRegion) {
  SimOnLoopback sim;
  IsolatedConfig config;
  TempDir files;
  // Each call adds --port NETWORK and the simulator's address, so every run goes over UDP to sim.
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--port", "NETWORK", "--address", sim.address()});
    return RunCliProcess(args, config.Env());
  };
  ASSERT_EQ(run({"update", files.WriteFile("KV7LNKFW.003", FirmwareText(3, 16 * 1024)).string()}).status,
            kExitOk);
  // These three bytes lie well past the 16 KiB image, so only a backup that copies the whole
  // region can carry them.
  sim->WriteFlash(0x1FFFF0, std::vector<uint8_t>{0x12, 0x34, 0x56});  // left over beyond the image
  const std::vector<uint8_t> original = sim->ReadFlash(kFirmwareAddress, kRegionBytes);
  const auto backup = files / "all.s19";
  ASSERT_EQ(run({"backup", backup.string(), "--all"}).status, kExitOk);

  // A second, new simulator is the restore target, so nothing from the first one can remain in it.
  SimOnLoopback fresh;
  const CliRun restored = RunCliProcess(
      {"update", backup.string(), "--port", "NETWORK", "--address", fresh.address()}, config.Env());
  ASSERT_EQ(restored.status, kExitOk) << restored.All();
  // A plain backup would miss the bytes written at 0x1FFFF0, so this equality holds only for
  // --all.
  EXPECT_TRUE(fresh->ReadFlash(kFirmwareAddress, kRegionBytes) == original);
}

class CliSetupShowTest : public CliProbeTest {};

TEST_P(CliSetupShowTest, PrintsTheFieldsOrSaysWhyItCannot) {
  StartProbe();
  // A fresh probe's record is erased. --show reports that and still exits with success.
  const CliRun erased = Run({"setup", "--show"});
  EXPECT_EQ(erased.status, kExitOk) << erased.All();
  EXPECT_TRUE(Has(erased.out, "The setup record is erased")) << erased.out;

  ASSERT_EQ(Run({"setup", "--ip", "127.1.2.50", "--mask", "255.255.255.0", "--gateway", "127.1.2.1", "--host",
                 "127.1.2.9", "--config", "probe, lab 3.cfg"})
                .status,
            kExitOk);
  // These are the counts of 'g' and 'h' requests after setup. The unchanged counts below show that
  // --show sent no more of them.
  const uint64_t erases = Requests(probe(), 'g'), programs = Requests(probe(), 'h');
  const CliRun shown = Run({"setup", "--show"});
  EXPECT_EQ(shown.status, kExitOk) << shown.All();
  // The name with a comma and blanks comes back exactly as given to setup.
  EXPECT_EQ(shown.out,
            "TARN IP Address: 127.1.2.50\nSubnet Mask: 255.255.255.0\nDefault Gateway: 127.1.2.1\n"
            "Config - Host IP Address: 127.1.2.9\nConfiguration file: probe, lab 3.cfg\nMAC: 0A1F2E123456\n");
  EXPECT_EQ(Requests(probe(), 'g'), erases);
  EXPECT_EQ(Requests(probe(), 'h'), programs);

  // Writing these two bytes at 0x6000 must lead --show to the malformed-prefix message and a
  // failed exit status.
  probe().WriteFlash(0x6000, std::vector<uint8_t>{0x00, 0x11});
  const CliRun malformed = Run({"setup", "--show"});
  EXPECT_EQ(malformed.status, kExitFailed) << malformed.All();
  EXPECT_TRUE(
      Has(malformed.out, "The setup record is malformed (it does not start with the MAC prefix 0A1F2E)"))
      << malformed.out;
}

// A name without its terminator runs into the erased bytes behind it: the text shows them escaped,
// never raw, and JSON carries each byte.
TEST_P(CliSetupShowTest, ANameWithoutItsEndIsShownEscaped) {
  StartProbe();
  SetupRecord record = BuildSetupRecord("12345678", "127.1.2.50", "255.255.255.0", "127.1.2.1", "127.1.2.9",
                                        "probe\x1b[2J.cfg");
  // From byte 24 on, every zero byte becomes 0xFF. This removes the name's terminator and its zero
  // padding and leaves the first 24 bytes as built.
  std::replace(record.begin() + 24, record.end(), uint8_t{0}, uint8_t{0xFF});
  probe().WriteFlash(kSetupRecordAddress, std::vector<uint8_t>(record.begin(), record.end()));
  const CliRun run = Run({"setup", "--show"});
  EXPECT_EQ(run.status, kExitFailed) << run.All();
  EXPECT_TRUE(Has(run.out, "the configuration file name has no end")) << run.out;
  // In the text output, ESC is shown as \x1B and each 0xFF as \xFF.
  EXPECT_TRUE(Has(run.out, "Configuration file: probe\\x1B[2J.cfg\\xFF\\xFF\\xFF")) << run.out;
  EXPECT_EQ(run.out.find('\xff'), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;

  const CliRun json = Run({"setup", "--show", "--json"});
  const auto value = ParseJson(json.out);
  ASSERT_TRUE(value) << json.out;
  std::string name = "probe\x1b[2J.cfg";
  while (name.size() < 80) name += "\xff";
  std::string decoded;  // each byte that is not UTF-8 comes back as the code point of its value
  // 0xFF becomes code point U+00FF, which UTF-8 encodes as the two bytes C3 BF.
  for (char c : name)
    decoded += static_cast<unsigned char>(c) == 0xFF ? std::string("\xc3\xbf") : std::string(1, c);
  EXPECT_EQ((*value)["config"].text, decoded) << json.out;
  EXPECT_EQ((*value)["mac"].text, "0A1F2E123456") << json.out;
}

// This suite runs over UDP only.
INSTANTIATE_TEST_SUITE_P(Media, CliSetupShowTest, ::testing::Values(Medium::kUdp), MediumName);

}  // namespace
}  // namespace tarnlink::testing
