// tarnlink-cli without a probe: invocation errors, --help, info and ports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/last_resort.h"
#include "cli/options.h"
#include "firmware/program.h"
#include "loader/fields.h"
#include "settings/setup_settings.h"
#include "testkit/config_home.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/fake_device_tree.h"
#include "tools/mkfw.h"

namespace tarnlink::testing {
namespace {

using cli::kExitInvalidFile;
using cli::kExitOk;
using cli::kExitUsage;

TEST(CliInvocationTest, MalformedCommandLinesAreRefusedWithExitTwo) {
  IsolatedConfig config;
  // Eighty characters, one more than the 79 that setup --config allows.
  const std::string tooLongName(80, 'n');
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"flash"}, "unknown command \"flash\""},
      {{"identify", "--colour"}, "unknown option --colour"},
      {{"identify", "--port", "COM20"}, "use NETWORK or COM1 to COM19"},
      {{"identify", "--port", "COM0"}, "use NETWORK or COM1 to COM19"},
      {{"identify", "--speed", "14400"}, "use 9600, 19200, 38400, 57600 or 115200"},
      {{"identify", "--attempts", "11"}, "number from 1 to 10"},
      {{"identify", "--address"}, "--address needs a value"},
      {{"identify", "--yes"}, "--yes does not apply to identify"},
      {{"info", "--port", "COM1", "f"}, "--port does not apply to info"},
      {{"info"}, "info needs a FILE"},
      {{"update", "a", "b"}, "unexpected argument \"b\""},
      {{"update", "--dry-run", "--verify"}, "nothing to --verify"},
      {{"setup", "--address", "127.0.0.1", "--mask", "255.255.0"}, "\"255.255.0\" is not an IPv4 address"},
      {{"setup", "--address", "127.0.0.1", "--ip", "1..2.3"}, "is not an IPv4 address"},
      {{"setup", "--address", "127.0.0.1", "--config", tooLongName}, "at most 79"},
      // Nothing stored and no --address: the fallback address is never taken on its own.
      {{"identify"}, "no probe address"},
  };
  // All cases share one empty config, so with nothing stored the last case reaches "no probe
  // address". Each refusal must leave stdout empty.
  for (const auto& c : cases) {
    const CliRun run = RunCliProcess(c.args, config.Env());
    EXPECT_EQ(run.status, kExitUsage) << ::testing::PrintToString(c.args) << "\n" << run.All();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << ::testing::PrintToString(c.args) << "\n" << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(CliInvocationTest, StoredSettingsThatNameNoUsableChannelAreRefused) {
  struct Case {
    std::map<std::string, std::string> stored;
    std::string says;
  };
  const Case cases[] = {
      // The fallback address is used only when given with --address, even when it is stored.
      {{{"ComPort", "0"}, {"TarnIP", kFallbackLoaderAddress}}, "pass --address"},
      {{{"ComPort", "25"}}, "the stored Port choice (25) names no port"},
      {{{"ComPort", "-1"}}, "the stored Port choice (-1) names no port"},
      {{{"ComPort", "3"}, {"Baudrate", "7"}}, "the stored Speed choice (7) names no line speed"},
      // Digits and dots that are not four numbers: the resolver would make 0.0.0.10 of it.
      {{{"ComPort", "0"}, {"TarnIP", "10"}}, "the stored TARN IP Address \"10\" is not an IPv4 address"},
  };
  // Each case gets its own config, so the values stored for one case never reach the next.
  for (const auto& c : cases) {
    IsolatedConfig config;
    // Only the listed values are written. Any other value is absent from the file.
    WriteStoredSettings(config.home(), c.stored);
    const CliRun run = RunCliProcess({"identify"}, config.Env());
    EXPECT_EQ(run.status, kExitUsage) << c.says << "\n" << run.All();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // No "Connecting" on stderr shows the tool stopped before it tried to reach a probe.
    EXPECT_EQ(run.err.find("Connecting"), std::string::npos) << "nothing may be sent: " << run.err;
  }
}

// Help goes to stdout with status 0. The listed texts include one line for each exit code.
TEST(CliInvocationTest, HelpListsCommandsAndExitCodes) {
  const CliRun run = RunCliProcess({"--help"});
  EXPECT_EQ(run.status, kExitOk);
  for (const char* text :
       {"identify", "erase", "update [FILE]", "setup", "start", "info FILE", "ports", "--verify", "--dry-run",
        "--trace", "fallback address", "0  success", "2  bad invocation", "3  no probe",
        "1  operation failed", "4  invalid firmware file"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

TEST(CliOptionsTest, PortNamesAndStrictAddresses) {
  // Port names are matched without regard to case, and NETWORK maps to 0.
  EXPECT_EQ(cli::ParsePortName("NETWORK"), 0);
  EXPECT_EQ(cli::ParsePortName("network"), 0);
  EXPECT_EQ(cli::ParsePortName("COM1"), 1);
  EXPECT_EQ(cli::ParsePortName("com19"), 19);
  // "COM01" is refused, so a number with a leading zero is not a port name.
  for (const char* bad : {"COM", "COM20", "COM01", "COM1x", "NET", "/dev/ttyS0", ""})
    EXPECT_FALSE(cli::ParsePortName(bad)) << bad;

  for (const char* good : {"0.0.0.0", "255.255.255.255", "127.001.000.099", "127.0.0.1"})
    EXPECT_TRUE(cli::IsStrictDottedQuad(good)) << good;
  // Blanks, signs, letters, empty parts and a fifth part are all refused.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.", "1..2.3", "...", "1.2.3.256", "1.2.3.0004", " 1.2.3.4",
                          "1.2.3.4 ", "1.2.3.x", "-1.2.3.4", "1.2.3.4.5"})
    EXPECT_FALSE(cli::IsStrictDottedQuad(bad)) << bad;
}

// An address of digits and dots is an IPv4 address or nothing: "1.2.3" would reach 1.2.0.3 and
// "10" 0.0.0.10, probes nobody named. A host name is left to the resolver.
TEST(CliOptionsTest, AnAddressOfDigitsAndDotsMustBeFourNumbers) {
  // "2130706433" is only digits, so it is refused like the shorter forms instead of being handed
  // to the resolver.
  for (const char* bad :
       {"1.2.3", "10", "2130706433", "1.2.3.4.5", "256.1.1.1", "1..2.3", "127.0.0.1.", "."}) {
    const cli::ParseResult parsed = cli::ParseCommandLine({"identify", "--address", bad});
    EXPECT_NE(parsed.error.find("is not an IPv4 address"), std::string::npos) << bad << ": " << parsed.error;
  }
  for (const char* good : {"127.0.0.1", "127.1.2.3", "localhost", "probe-7.lab", "127.0.0.1a"}) {
    const cli::ParseResult parsed = cli::ParseCommandLine({"identify", "--address", good});
    EXPECT_EQ(parsed.error, "") << good;
    EXPECT_EQ(parsed.options.address, good);
  }
}

// Every command of the table takes --json; backup was left out of a list of its own once.
TEST(CliOptionsTest, EveryCommandTakesJson) {
  // info and backup get a file argument because they need one, so only --json is being tested.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"identify"},
                                               {"erase"},
                                               {"update"},
                                               {"setup"},
                                               {"start"},
                                               {"info", "f"},
                                               {"ports"},
                                               {"backup", "f"}}) {
    std::vector<std::string> withJson = args;
    withJson.push_back("--json");
    const cli::ParseResult parsed = cli::ParseCommandLine(withJson);
    EXPECT_EQ(parsed.error, "") << args[0];
    EXPECT_TRUE(parsed.options.json) << args[0];
  }
}

TEST(CliLastResortTest, AnExceptionBecomesExitOneAndItsMessage) {
  std::ostringstream err;
  // A std::exception becomes status 1 with its message on err.
  EXPECT_EQ(cli::RunGuarded([]() -> int { throw std::runtime_error("disk on fire"); }, err), 1);
  EXPECT_NE(err.str().find("tarnlink-cli: stopped by an internal error: disk on fire\n"), std::string::npos)
      << err.str();
  // err is not cleared, so each find looks at the newly added text. A throw that is not an
  // exception still gives status 1 and a generic message.
  EXPECT_EQ(cli::RunGuarded([]() -> int { throw 42; }, err), 1);
  EXPECT_NE(err.str().find("internal error of unknown kind"), std::string::npos) << err.str();
  // A normal return passes its status through unchanged.
  EXPECT_EQ(cli::RunGuarded([] { return 5; }, err), 5);
}

// A settings file that cannot be read as one (here a directory) once threw out of main and
// aborted the tool: whatever it is told, the tool ends with an exit status, never a signal.
TEST(CliLastResortTest, ASettingsFileThatIsADirectoryNeverAbortsTheTool) {
  IsolatedConfig config;
  // A directory stands where the settings file belongs.
  std::filesystem::create_directories(config.home() / "Korvane/Tarnlink.conf");
  // --attempts 1 keeps the run short when no probe answers at 127.0.0.1.
  const CliRun run = RunCliProcess({"identify", "--address", "127.0.0.1", "--attempts", "1"}, config.Env());
  // This test treats -1 from RunCliProcess as an end without an exit status.
  EXPECT_NE(run.status, -1) << run.All();
  // Any exit status passes, but status 1 must come with the internal error message.
  if (run.status == 1) {
    EXPECT_NE(run.err.find("internal error"), std::string::npos) << run.err;
  }
}

class CliInfoTest : public ::testing::Test {
 protected:
  // Writes the text under the given name in dir_ and runs info on that file.
  CliRun Info(const std::string& name, const std::string& text) {
    return RunCliProcess({"info", dir_.WriteFile(name, text).string()});
  }
  TempDir dir_;
};

TEST_F(CliInfoTest, ValidFileShowsRecordsBlocksHeaderAndVersion) {
  // 48 * 1024 = 49152 bytes in 48 blocks of up to 1024 bytes. 1536 S3 records means 32 data bytes
  // per record. Version 123 shows as 1.23.
  const CliRun run = Info("KV7LNKFW.123", FirmwareText(123, 48 * 1024));
  EXPECT_EQ(run.status, kExitOk) << run.All();
  for (const char* text :
       {"Version:      1.23 (from the file name)", "S3 x1536", "S0 x", "S7 x1",
        "Blocks:       48 (at most 1024 bytes each)", "0x00100000-0x0010BFFF  49152 bytes in 48 blocks",
        "Data size:    49152 bytes", "version         1.23 (123)", "flash address   0x00100000  ok",
        "image kind      0x00000001  ok", "check           passes", "Result:       valid firmware file"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

TEST_F(CliInfoTest, BadRecordNamesItsLine) {
  std::string text = FirmwareText(7);
  // Break the checksum of the third line (the second data record).
  size_t line = 0;
  // Skips past two newlines to the start of the third line.
  for (int i = 0; i < 2; ++i) line = text.find('\n', line) + 1;
  // Each record ends in CR LF, so end - 1 is the last hex digit of the checksum.
  const size_t end = text.find('\r', line);
  // Swapping between '0' and '1' always changes the digit, so the checksum can never match by
  // chance.
  text[end - 1] = text[end - 1] == '0' ? '1' : '0';
  const CliRun run = Info("KV7LNKFW.007", text);
  EXPECT_EQ(run.status, kExitInvalidFile) << run.All();
  EXPECT_NE(run.out.find("Bad record:   line 3: checksum mismatch"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Result:       invalid: line 3 is not a valid record"), std::string::npos)
      << run.out;
}

TEST_F(CliInfoTest, HeaderThatFailsItsCheckIsInvalid) {
  // An image kind of 0 in the header's bytes 24 to 27 (low 16 bits must be 1).
  const std::string text = WithExtraRecord(FirmwareText(9), 0x100018, "00000000");
  // The name is not KV7LNKFW.ddd, so info also reports that the version cannot come from the name.
  const CliRun run = Info("firmware.srec", text);
  EXPECT_EQ(run.status, kExitInvalidFile) << run.All();
  EXPECT_NE(run.out.find("image kind      0x00000000  FAILS"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("check           FAILS"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the name is not KV7LNKFW.ddd"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("invalid: its image header fails the check"), std::string::npos) << run.out;
}

// info shows the verdicts of the check itself: a word count whose byte count wraps to 0 at 32
// bits puts both ends far past their limits.
TEST_F(CliInfoTest, HeaderFieldVerdictsAreTheChecksOwn) {
  mkfw::ImageOptions options;
  options.version = 9;
  std::vector<uint8_t> image = mkfw::MakeFirmwareImage(options);
  // Writes a word count of 0x40000000 at byte 12. Times 4 bytes that is 0x100000000, which wraps
  // to 0 at 32 bits.
  PutBe32(image.data() + 12, 0x40000000);
  const CliRun run = Info("KV7LNKFW.009", SrecFileText(image, options.flashAddress, SrecFormat{},
                                                       "cli test firmware", kMinFirmwareFileBytes));
  EXPECT_EQ(run.status, kExitInvalidFile) << run.All();
  EXPECT_NE(run.out.find("word count      0x40000000  flash end FAILS, memory end FAILS"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("check           FAILS"), std::string::npos) << run.out;
}

TEST_F(CliInfoTest, ShortOrMissingFilesAreInvalid) {
  const std::string full = FirmwareText(3);
  // Keeps the whole lines within the first 300 characters, far below the 100000 bytes a firmware
  // file needs.
  const CliRun shortRun = Info("KV7LNKFW.003", full.substr(0, full.substr(0, 300).rfind('\n') + 1));
  EXPECT_EQ(shortRun.status, kExitInvalidFile);
  EXPECT_NE(shortRun.out.find("FAILS (a firmware file has at least 100000 bytes)"), std::string::npos)
      << shortRun.out;

  // A file that does not exist also gives exit code 4, with its message on stderr.
  const CliRun missing = RunCliProcess({"info", (dir_ / "absent.srec").string()});
  EXPECT_EQ(missing.status, kExitInvalidFile);
  EXPECT_NE(missing.err.find("cannot be opened"), std::string::npos);
}

// ports in-process, so that the device folder can be a temporary one.
TEST(CliPortsTest, ShowsMappedPortsAndUnreachedDevices) {
  TempDir config;
  FakeDeviceTree tree;
  // The fake tree holds two USB serial devices, one ACM device, one UART, and two nodes of other
  // names.
  tree.AddUsbSerial("ttyUSB0", "ftdi_sio", "1-1", {"0403", "6001", "FTDI", "FT232R USB UART", "A1"});
  tree.AddUsbSerial("ttyUSB1", "ftdi_sio", "1-2", {"0403", "6001", "FTDI", "FT232R USB UART", "A2"});
  tree.AddAcm("ttyACM0", "1-3", {"2341", "0043", "", "", ""});
  tree.AddUart("ttyS3", 4);
  for (const char* name : {"null", "ttyUSBx"}) tree.AddNode(name);
  const std::filesystem::path devices = tree.dev();
  std::filesystem::create_directories(config / "Korvane/Tarnlink/ports");
  // The device map sends COM3 to ttyUSB0, which exists, and COM4 to ttyACM9, which the tree lacks.
  std::filesystem::create_symlink(devices / "ttyUSB0", config / "Korvane/Tarnlink/ports/COM3");
  std::filesystem::create_symlink(devices / "ttyACM9", config / "Korvane/Tarnlink/ports/COM4");
  std::ostringstream out, err;
  std::istringstream in;
  // The tool sees the fake tree's device and sys folders in place of the machine's own.
  cli::CliIo io{out, err, in, false, devices, tree.sys()};
  int status = 0;
  {
    // While this block runs, the temporary folder is the config home, so the device map comes from
    // it. The probe parts are destroyed before the checks.
    ConfigHomeScope inConfigHome(config.path());
    InProcessProbe probe;
    status = cli::RunCli({"ports"}, io, probe.context);
  }

  EXPECT_EQ(status, kExitOk);
  const std::string text = out.str();
  // The device column is as wide as the longest device path.
  EXPECT_NE(text.find("COM3   " + (devices / "ttyUSB0").string() + "  present, device map\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("COM4   " + (devices / "ttyACM9").string() + "  missing, device map\n"),
            std::string::npos)
      << text;
  // The expected COM5 column is /dev/ttyS4 padded with blanks to the device column's width, taken
  // as the length of the ttyACM9 path.
  const std::string ttyS4 = (std::filesystem::path("/dev/ttyS4").string() + std::string(200, ' '))
                                .substr(0, (devices / "ttyACM9").string().size());
  EXPECT_NE(text.find("COM5   " + ttyS4 + "  "), std::string::npos) << text;  // present or not, by machine
  const size_t unreached = text.find("Serial devices no COM name reaches:");
  ASSERT_NE(unreached, std::string::npos) << text;
  const std::string tail = text.substr(unreached);
  // ttyS3 is not reached: COM4 leads elsewhere through the map, and the devices are not in /dev.
  for (const char* name : {"ttyUSB1", "ttyACM0", "ttyS3"})
    EXPECT_NE(tail.find((devices / name).string()), std::string::npos) << name << "\n" << text;
  // ttyUSB0 has a COM name through the map. The "null" and "ttyUSBx" nodes are not serial devices
  // of the tree, so none of them may be listed.
  for (const char* name : {"ttyUSB0  ", "null", "ttyUSBx"})
    EXPECT_EQ(tail.find((devices / name).string()), std::string::npos) << name << "\n" << text;
  // The list order is fixed: ttyACM0 comes before ttyUSB1.
  EXPECT_LT(tail.find("ttyACM0"), tail.find("ttyUSB1"));
}

}  // namespace
}  // namespace tarnlink::testing
