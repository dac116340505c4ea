// identify, start, erase and setup against the simulated probe, over UDP and over a pty.
#include <gtest/gtest.h>

#include <regex>

#include "cli/exit_codes.h"
#include "loader/flash_ops.h"
#include "loader/setup_record.h"
#include "testkit/loopback.h"
#include "tests/cli/cli_probe_media.h"

namespace tarnlink::testing {
namespace {

using namespace tarnlink::cli;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The CRC the erase reports: CRC-16/ARC over the first 192 KB, boot sector bytes 32 to 39 as zeros.
uint16_t ExpectedCrc(const sim::SimProbe& probe) {
  // Bytes 32 to 39 are zeroed in the copy only; the probe's flash is left as it is.
  std::vector<uint8_t> flash = probe.ReadFlash(0, kCheckedBytes);
  std::fill(flash.begin() + 32, flash.begin() + 40, 0);
  uint16_t crc = 0;
  // The running CRC is passed back into each 1024-byte chunk, so the result equals one pass over
  // the whole range.
  for (size_t at = 0; at < flash.size(); at += 1024) crc = Crc16Update(1024, flash.data() + at, crc);
  return crc;
}

// The expected MAC follows from the serial number: 0A1F2E followed by its first six digits, so
// 87654321 gives 0A1F2E876543. The versions 103 and 101 print as 1.03 and 1.01.
TEST_P(CliProbeTest, IdentifyShowsTheProbe) {
  sim::ProbeConfig config;
  config.serialNumber = "87654321";
  config.loaderVersion = 103;
  config.firmwareVersion = 101;
  StartProbe(config);
  const CliRun run = Run({"identify"});
  EXPECT_EQ(run.status, kExitOk) << run.All();
  for (const char* line :
       {"Loader Version: 1.03\n", "Loaded Version: 1.01\n", "SN: 87654321\n", "MAC: 0A1F2E876543\n"})
    EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.All();
  // The status line goes to stderr, while the identity lines go to stdout.
  EXPECT_TRUE(Has(run.err, "Connecting to TARN Loader passed!")) << run.err;
}

TEST_P(CliProbeTest, IdentifyTakesTheChannelFromStoredSettings) {
  StartProbe();
  std::map<std::string, std::string> stored;
  if (GetParam() == Medium::kUdp) {
    // Channel()[3] is the loopback address, the word after "--address" in the UDP channel options.
    stored = {{"ComPort", "0"}, {"TarnIP", Channel()[3]}};
  } else {
    stored = {{"ComPort", std::to_string(kCom)}, {"Baudrate", "4"}};
  }
  WriteStoredSettings(ConfigHome(), stored);
  const auto settingsFile = ConfigHome() / "Korvane/Tarnlink.conf";
  const auto written = std::filesystem::last_write_time(settingsFile);
  const auto size = std::filesystem::file_size(settingsFile);
  // The channel options are left out, so the command can only find the probe through the stored
  // settings.
  const CliRun run = Run({"identify"}, {}, false);
  EXPECT_EQ(run.status, kExitOk) << run.All();
  EXPECT_TRUE(Has(run.out, "SN: 12345678")) << run.All();
  // Read, never written.
  EXPECT_EQ(std::filesystem::last_write_time(settingsFile), written);
  EXPECT_EQ(std::filesystem::file_size(settingsFile), size);
}

TEST_P(CliProbeTest, LoaderWithoutIdentityIsNoProbe) {
  sim::ProbeConfig config;
  config.faults.shortIdentity = true;
  StartProbe(config);
  const CliRun run = Run({"identify"});
  EXPECT_EQ(run.status, kExitNoProbe) << run.All();
  EXPECT_TRUE(Has(run.err, "There is no TARNIX connected!")) << run.err;
  EXPECT_TRUE(Has(run.err, "Connecting to TARN loader failed!")) << run.err;
  EXPECT_EQ(run.out, "");
  // The run is allowed more than one attempt, yet the probe must see a single 'd' request.
  EXPECT_EQ(Requests(probe(), 'd'), 1u) << "an answer without identity ends the attempts";
}

TEST_P(CliProbeTest, StartLeavesTheLoader) {
  StartProbe();
  const CliRun run = Run({"start"});
  EXPECT_EQ(run.status, kExitOk) << run.All();
  EXPECT_TRUE(probe().FirmwareStarted());
  EXPECT_TRUE(Has(run.err, "Starting firmware please wait....")) << run.err;
}

TEST_P(CliProbeTest, EraseWithYesPrintsTheCrcInDecimalAndHex) {
  StartProbe();
  const std::vector<uint8_t> dirty(16, 0x00);
  // Sixteen zero bytes give the erase something to clear; afterwards they must read back as 0xFF.
  probe().WriteFlash(0x200000, dirty);
  const CliRun run = Run({"erase", "--yes"});
  ASSERT_EQ(run.status, kExitOk) << run.All();
  const uint16_t crc = ExpectedCrc(probe());
  char hex[8];
  // "0x" plus four hex digits plus the terminator fits in the eight-byte buffer.
  std::snprintf(hex, sizeof hex, "0x%04X", crc);
  EXPECT_TRUE(Has(run.out, "Erasing Flash passed! (CRC=" + std::to_string(crc) + ")\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "CRC: " + std::to_string(crc) + " " + hex + "\n")) << run.out;
  EXPECT_EQ(probe().ReadFlash(0x200000, 16), std::vector<uint8_t>(16, 0xFF));
  EXPECT_EQ(Requests(probe(), 'g'), 68u);
  // Not a terminal: one plain line per ten percent, the last at 100%.
  EXPECT_TRUE(Has(run.err, "Erasing Flash ... ( 100% )")) << run.err;
  size_t lines = 0;
  // Each search resumes one byte past the previous hit, so every progress line is counted once.
  for (size_t at = run.err.find("Erasing Flash ... ( "); at != std::string::npos;
       at = run.err.find("Erasing Flash ... ( ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 10u) << run.err;
}

TEST_P(CliProbeTest, EraseFailuresSayWhich) {
  sim::ProbeConfig config;
  config.faults.eraseFailAt = {0x4000};
  StartProbe(config);
  const CliRun failed = Run({"erase", "--yes"});
  EXPECT_EQ(failed.status, kExitFailed) << failed.All();
  EXPECT_TRUE(Has(failed.err, "Erasing Flash failed!")) << failed.err;
  EXPECT_TRUE(Has(failed.err, "-4006")) << failed.err;

  // The same probe is kept for the second run with its faults cleared, so the stray byte below is
  // the only cause left for the failure.
  probe().SetFaults({});
  const std::vector<uint8_t> stray{0x00};
  probe().WriteFlash(0x1000, stray);  // boot sector, behind the boot code
  const CliRun illegal = Run({"erase", "--yes"});
  EXPECT_EQ(illegal.status, kExitFailed) << illegal.All();
  EXPECT_TRUE(Has(illegal.err, "Illegal data in boot/loader sectors detected!")) << illegal.err;
}

TEST_P(CliProbeTest, EraseAsksFirst) {
  StartProbe();
  // A refusal, an empty input that ends at once, and an unrecognised answer all count as not
  // confirmed.
  for (const char* answer : {"n\n", "", "maybe\n"}) {
    const CliRun run = Run({"erase"}, answer);
    EXPECT_EQ(run.status, kExitNotConfirmed) << answer << "\n" << run.All();
    EXPECT_TRUE(Has(run.err, "Erase/Check Flash?")) << run.err;
    EXPECT_TRUE(Has(run.err, "Nothing erased")) << run.err;
  }
  // None of the three refusals reached the probe. Only the "y" answer below produces the erase
  // requests.
  EXPECT_EQ(Requests(probe(), 'g'), 0u);
  const CliRun yes = Run({"erase"}, "y\n");
  EXPECT_EQ(yes.status, kExitOk) << yes.All();
  EXPECT_EQ(Requests(probe(), 'g'), 68u);
}

TEST_P(CliProbeTest, SetupWritesTheRecordFromOptionsAndStoredSettings) {
  StartProbe();
  // Mask and host come only from the stored settings. The config name given on the command line
  // wins over the stored one.
  WriteStoredSettings(ConfigHome(),
                      {{"Subnet", "255.255.0.0"}, {"HostIP", "127.0.9.9"}, {"ConfigFile", "stored.cfg"}});
  const CliRun run = Run({"setup", "--ip", "127.0.3.4", "--gateway", "127.0.0.254", "--config", "rig7.cfg"});
  ASSERT_EQ(run.status, kExitOk) << run.All();
  EXPECT_EQ(run.out, "Writing setup data passed\n");
  // The whole record is compared byte for byte. The serial number is the probe's default.
  const SetupRecord expected =
      BuildSetupRecord("12345678", "127.0.3.4", "255.255.0.0", "127.0.0.254", "127.0.9.9", "rig7.cfg");
  EXPECT_EQ(probe().ReadFlash(kSetupRecordAddress, kSetupRecordBytes),
            std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST_P(CliProbeTest, SetupFailureAndMalformedStoredAddress) {
  sim::ProbeConfig config;
  config.faults.eraseFailAt = {kSetupRecordAddress};
  StartProbe(config);
  const std::vector<std::string> values{"setup",     "--ip",      "127.0.3.4", "--mask",
                                        "255.0.0.0", "--gateway", "127.0.0.1", "--host",
                                        "127.0.0.2", "--config",  "x"};
  const CliRun failed = Run(values);
  EXPECT_EQ(failed.status, kExitFailed) << failed.All();
  EXPECT_TRUE(Has(failed.err, "Writing setup data failed!\nTransfer failed!")) << failed.err;

  // A malformed value, here from the stored settings, stops the command before anything is sent.
  const uint64_t before = probe().GetCounters().transmissions;
  WriteStoredSettings(ConfigHome(), {{"Gateway", "1.2.3"}});
  const CliRun refused = Run({"setup", "--ip", "127.0.3.4"});
  EXPECT_EQ(refused.status, kExitUsage) << refused.All();
  // The value is reported under its option name even though it came from the stored settings.
  EXPECT_TRUE(Has(refused.err, "--gateway (Default Gateway): \"1.2.3\" is not an IPv4 address"))
      << refused.err;
  EXPECT_EQ(probe().GetCounters().transmissions, before);
}

TEST_P(CliProbeTest, TraceShowsEveryFrameWithTimeAndHex) {
  StartProbe();
  const CliRun run = Run({"identify", "--trace"});
  ASSERT_EQ(run.status, kExitOk) << run.All();
  // The first requests: 'r' with sequence 0 (10 01 72), then 'd' with sequence 1 (50 01 64).
  EXPECT_TRUE(std::regex_search(run.err, std::regex(R"(\n\d\d:\d\d:\d\d\.\d\d\d > 3: 10 01 72\n)")))
      << run.err;
  EXPECT_TRUE(std::regex_search(run.err, std::regex(R"(\n\d\d:\d\d:\d\d\.\d\d\d > 3: 50 01 64\n)")))
      << run.err;
  // The 21-byte identity comes back as a 23-byte frame, the serial number in it.
  EXPECT_TRUE(std::regex_search(
      run.err,
      std::regex(
          R"(\n\d\d:\d\d:\d\d\.\d\d\d < 23: [0-9A-F]{2} 15 64( [0-9A-F]{2}){8} 31 32 33 34 35 36 37 38( [0-9A-F]{2}){4}\n)")))
      << run.err;
}

// Every TEST_P above runs twice, under the names Udp and Pty.
INSTANTIATE_TEST_SUITE_P(Media, CliProbeTest, ::testing::Values(Medium::kUdp, Medium::kPty), MediumName);

// No probe at the far end: nothing listens on the address, or the COM name leads nowhere.
TEST(CliNoProbeTest, NetworkWithoutProbe) {
  IsolatedConfig config;
  const std::string address = UniqueLoopbackAddress();
  // Without --port or --attempts, the expected message names NETWORK and 10 attempts.
  const CliRun run = RunCliProcess({"start", "--address", address}, config.Env());
  EXPECT_EQ(run.status, kExitNoProbe) << run.All();
  EXPECT_TRUE(Has(run.err, "Cannot connect to TARN loader!")) << run.err;
  EXPECT_TRUE(Has(run.err, "NETWORK " + address + ", 10 attempts")) << run.err;
  EXPECT_TRUE(Has(run.err, "never turns to the loader's\n  fallback address")) << run.err;
}

// /dev/null opens but is no terminal: the cause is named, not a silent loader or a "COMn".
TEST(CliNoProbeTest, ADevicePathThatIsNoTerminalIsNamedSo) {
  IsolatedConfig config;
  // A single attempt is enough, because the failure is expected when the device is opened, before
  // any loader exchange.
  const CliRun run = RunCliProcess({"identify", "--port", "/dev/null", "--attempts", "1"}, config.Env());
  EXPECT_EQ(run.status, kExitNoProbe) << run.All();
  EXPECT_TRUE(Has(run.err, "/dev/null is not a terminal")) << run.err;
  EXPECT_FALSE(Has(run.err, "COMn")) << run.err;
  EXPECT_FALSE(Has(run.err, "opened, but the loader did not confirm")) << run.err;
}

TEST(CliNoProbeTest, ComPortThatCannotBeOpenedNamesDialoutAndTheDeviceMap) {
  IsolatedConfig config;
  // The device map is a directory of symlinks named after COM ports. Here COM5 points at a path
  // that does not exist.
  std::filesystem::create_directories(config.home() / "Korvane/Tarnlink/ports");
  std::filesystem::create_symlink(config.home() / "no-such-tty",
                                  config.home() / "Korvane/Tarnlink/ports/COM5");
  const CliRun run = RunCliProcess({"identify", "--port", "COM5", "--attempts", "2"}, config.Env());
  EXPECT_EQ(run.status, kExitNoProbe) << run.All();
  EXPECT_TRUE(
      Has(run.err, "COM5 resolves to " + (config.home() / "no-such-tty").string() + ", which does not exist"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "device map")) << run.err;
  EXPECT_TRUE(Has(run.err, "dialout")) << run.err;
}

}  // namespace
}  // namespace tarnlink::testing
