// tarnlink-cli on a production rig: serial devices by path, the device listing over a prepared
// sysfs tree, the device map, JSON results and the operation log, and one port per process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "link/link_codes.h"
#include "ops/port_list.h"
#include "platform/port_names.h"
#include "platform/serial_port.h"
#include "testkit/pty_pair.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/json_parse.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink::testing {
namespace {

using namespace tarnlink::cli;
namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// On a parse error this records a failure that shows the error and the text, and returns an empty
// JsonValue so the test can go on; lookups on that value then fail their own checks.
JsonValue MustParse(const std::string& text) {
  std::string error;
  auto value = ParseJson(text, &error);
  EXPECT_TRUE(value.has_value()) << error << "\n" << text;
  return value.value_or(JsonValue{});
}

// ---- JSON text ----

TEST(CliJsonTest, EveryTextComesBackAsItWasOrByteForByte) {
  struct Case {
    std::string text;
    std::string decoded;  // what a reader must get back
  };
  // The length 23 is given because the literal holds a NUL, which would otherwise end the
  // std::string after "nul ".
  const Case cases[] = {
      {"plain", "plain"},
      {"quote \" and back\\slash /", "quote \" and back\\slash /"},
      {std::string("nul \0 bel \x07 esc \x1b del \x7f", 23),
       std::string("nul \0 bel \x07 esc \x1b del \x7f", 23)},
      {"\n\r\t\b\f", "\n\r\t\b\f"},
      {"Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x9c\x93 \xf0\x9f\x98\x80",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x9c\x93 \xf0\x9f\x98\x80"},
      // Not UTF-8: each byte is kept as the code point of its value.
      {"SN\xff\xfe", "SN\xc3\xbf\xc3\xbe"},
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},              // a surrogate's encoding
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                          // an overlong '/'
      {"cut \xe2\x9c", "cut \xc3\xa2\xc2\x9c"},                  // a sequence cut short at the end
      {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    Json object = Json::Object();
    // The text serves as a key, as a value and as an array item next to null, a negative number
    // and a boolean, so escaping is tested in all three places and the other items must still
    // parse.
    object.Set(c.text, c.text).Set("list", Json::Array().Push(c.text).Push(Json()).Push(-5).Push(true));
    const std::string dumped = object.Dump();
    const JsonValue value = MustParse(dumped);
    // Two keys means the text and "list"; the checks that follow take index 0 to be the member set
    // first, the one under the text's own key.
    ASSERT_EQ(value.keys.size(), 2u) << dumped;
    EXPECT_EQ(value.keys[0], c.decoded) << dumped;
    EXPECT_EQ(value.items[0].text, c.decoded) << dumped;
    EXPECT_EQ(value["list"].items.at(0).text, c.decoded) << dumped;
    // Numbers are read back as their text, so -5 arrives as "-5".
    EXPECT_EQ(value["list"].items.at(2).text, "-5");
    // Even the "\n\r\t\b\f" case must come out escaped, since LogLines below reads a log one
    // object per line.
    EXPECT_EQ(dumped.find('\n'), std::string::npos) << "one line per object";
  }
}

TEST(CliJsonTest, TheCheckingReaderRefusesWhatIsNotStrictJson) {
  // Each input breaks exactly one rule: a trailing comma in an object and in an array, a raw tab
  // in a string, an invalid byte, a lone surrogate escape, data after the object, a leading zero,
  // single quotes, a duplicate key, an overlong encoding, a missing comma and a cut-off literal.
  for (const std::string bad :
       {"{\"a\":1,}", "[1,]", "{\"a\":\"x\ty\"}", "\"\xff\"", "\"\\ud800\"", "{\"a\":1}{}", "01", "{'a':1}",
        "{\"a\":1,\"a\":2}", "\"\xc0\xaf\"", "[1 2]", "nul"})
    EXPECT_FALSE(ParseJson(bad).has_value()) << bad;
}

// ---- ports over a prepared sysfs tree ----

class ScopedConfigHome {
 public:
  // Points XDG_CONFIG_HOME at home while the object lives; the destructor puts back the earlier
  // value or unsets the variable. The change applies to the whole process, the in-process CLI
  // included.
  explicit ScopedConfigHome(const fs::path& home) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (saved_)
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

 private:
  // Empty when the variable was not set before.
  std::optional<std::string> saved_;
};

// The by-id link name of the FTDI adapter; tests build both the expected stable name and
// device-map targets from it.
constexpr char kFtdiById[] = "usb-FTDI_FT232R_USB_UART_A12345-if00-port0";

class CliPortsTreeTest : public ::testing::Test {
 protected:
  // home_ takes config_'s path, so config_ must stay declared before home_, since members are
  // built in declaration order.
  CliPortsTreeTest() : home_(config_.path()) {
    tree_.AddUsbSerial("ttyUSB0", "ftdi_sio", "1-1", {"0403", "6001", "FTDI", "FT232R USB UART", "A12345"});
    tree_.AddById(kFtdiById, "ttyUSB0");
    // An empty product and a serial number holding a quote and a backslash: the listing must print
    // both characters as they are, and JSON must give back the text unchanged and the product as
    // null.
    tree_.AddAcm("ttyACM0", "1-2", {"2341", "0043", "Arduino (www.arduino.cc)", "", "7553\"3\\"});
    tree_.AddUart("ttyS0", 4);
    tree_.AddUart("ttyS1", 0);  // a name of the 8250 driver without a UART
    // Virtual terminals are added so the tests can check that the listing leaves them out.
    tree_.AddVirtual("tty0");
    tree_.AddVirtual("console");
  }

  // Both output streams are cleared first so each check sees only the latest run; the CLI runs in
  // this process against the fake tree's /dev and /sys.
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    CliIo io{out_, err_, in_, false, tree_.dev(), tree_.sys()};
    InProcessProbe probe;
    return RunCli(args, io, probe.context);
  }
  // The device map is a folder of symlinks named by COM name under the config home, so tests can
  // make or inspect an entry directly.
  fs::path MapLink(const std::string& com) const { return config_ / "Korvane/Tarnlink/ports" / com; }

  TempDir config_;
  ScopedConfigHome home_;
  FakeDeviceTree tree_;
  std::ostringstream out_, err_;
  std::istringstream in_;
};

TEST_F(CliPortsTreeTest, ListsEachDeviceWithWhatSysfsKnowsAndTheComNameThatReachesIt) {
  // COM3 reaches the adapter through its by-id name, written as udev's /dev path.
  fs::create_directories(MapLink("COM3").parent_path());
  // The link target is the real /dev/serial/by-id path, not the fake tree's, yet the listing must
  // still match it to the adapter and print its stable name under the fake /dev.
  fs::create_symlink(fs::path("/dev/serial/by-id") / kFtdiById, MapLink("COM3"));
  ASSERT_EQ(Run({"ports"}), kExitOk) << err_.str();
  const std::string text = out_.str();
  const std::string dev = tree_.dev().string();
  // Devices come sorted by node name (ttyACM0, ttyS0, ttyUSB0); ttyS0 is reached as COM1 without
  // any map entry.
  EXPECT_TRUE(Has(text,
                  "Serial devices present:\n"
                  "  " +
                      dev +
                      "/ttyACM0  (7553\"3\\)\n"
                      "    driver cdc_acm; USB 2341:0043, Arduino (www.arduino.cc), serial 7553\"3\\\n"
                      "    reached by no COM name\n"
                      "    you may open it\n"
                      "  " +
                      dev +
                      "/ttyS0\n"
                      "    driver serial8250\n"
                      "    reached as COM1\n"
                      "    you may open it\n"
                      "  " +
                      dev +
                      "/ttyUSB0  FT232R USB UART (A12345)\n"
                      "    driver ftdi_sio; USB 0403:6001, FTDI, FT232R USB UART, serial A12345\n"
                      "    stable name " +
                      dev + "/serial/by-id/" + kFtdiById +
                      "\n"
                      "    reached as COM3\n"
                      "    you may open it\n"
                      "Device map: "))
      << text;
  // ttyS1 has no UART and tty0 and console are virtual, so none of them is listed as a serial
  // device.
  for (const char* absent : {"/ttyS1", "/tty0", "/console"})
    EXPECT_FALSE(Has(text, dev + absent)) << absent << "\n" << text;
  EXPECT_TRUE(Has(text, "Serial devices no COM name reaches:\n  " + dev + "/ttyACM0  present\n")) << text;

  ASSERT_EQ(Run({"ports", "--json"}), kExitOk) << err_.str();
  const JsonValue value = MustParse(out_.str());
  EXPECT_EQ(value["command"].text, "ports");
  EXPECT_EQ(value["exitStatus"].text, "0");
  const auto& devices = value["devices"].items;
  // The three devices come in the same order as in the text listing.
  ASSERT_EQ(devices.size(), 3u) << out_.str();
  EXPECT_EQ(devices[0]["serialNumber"].text, "7553\"3\\");
  EXPECT_EQ(devices[0]["product"].type, JsonValue::Type::kNull);
  EXPECT_TRUE(devices[0]["comNames"].items.empty());
  EXPECT_EQ(devices[1]["comNames"].items.at(0).text, "COM1");
  EXPECT_EQ(devices[2]["vendorId"].text, "0403");
  EXPECT_EQ(devices[2]["description"].text, "FT232R USB UART (A12345)");
  EXPECT_EQ(devices[2]["byId"].text, dev + "/serial/by-id/" + kFtdiById);
  EXPECT_EQ(devices[2]["comNames"].items.at(0).text, "COM3");
  EXPECT_TRUE(devices[2]["mayOpen"].boolean);
  // comPorts holds COM1 to COM19 whether or not anything lies behind a name.
  EXPECT_EQ(value["comPorts"].items.size(), 19u);

  // A port the kernel has but no node was made for is named as such, not as a permission matter.
  fs::remove(tree_.dev() / "ttyACM0");
  // Removing the node while its sysfs entry stays leaves a port the kernel knows but /dev lacks.
  ASSERT_EQ(Run({"ports"}), kExitOk);
  EXPECT_TRUE(Has(out_.str(), "reached by no COM name\n    no device node " + dev + "/ttyACM0\n"))
      << out_.str();
}

TEST_F(CliPortsTreeTest, MapPrefersTheStableNameAndUnmapRemovesTheEntry) {
  // Although the plain node is given, the map stores the adapter's by-id path.
  ASSERT_EQ(Run({"ports", "--map", "COM3", (tree_.dev() / "ttyUSB0").string()}), kExitOk) << err_.str();
  EXPECT_EQ(fs::read_symlink(MapLink("COM3")), tree_.dev() / "serial/by-id" / kFtdiById);
  // A device without a stable name is mapped by its node; a second map replaces the first.
  ASSERT_EQ(Run({"ports", "--map", "COM3", (tree_.dev() / "ttyACM0").string()}), kExitOk) << err_.str();
  EXPECT_EQ(fs::read_symlink(MapLink("COM3")), tree_.dev() / "ttyACM0");
  // Given by its stable name, the adapter is mapped by that name.
  ASSERT_EQ(Run({"ports", "--map", "com4", (tree_.dev() / "serial/by-id" / kFtdiById).string()}), kExitOk);
  EXPECT_EQ(fs::read_symlink(MapLink("COM4")), tree_.dev() / "serial/by-id" / kFtdiById);

  // Nothing is written for what is not a serial device present.
  for (const char* missing : {"ttyUSB7", "ttyS1", "tty0"}) {
    // ttyUSB7 does not exist, ttyS1 has no UART and tty0 is virtual; each is refused with a usage
    // exit.
    EXPECT_EQ(Run({"ports", "--map", "COM5", (tree_.dev() / missing).string()}), kExitUsage) << missing;
    EXPECT_TRUE(Has(err_.str(), "is no serial device present")) << err_.str();
    // symlink_status also counts a dangling link, which exists() on the link target would miss.
    EXPECT_FALSE(fs::exists(fs::symlink_status(MapLink("COM5")))) << missing;
  }
  // The device argument is missing.
  EXPECT_EQ(Run({"ports", "--map", "COM5"}), kExitUsage);
  // The name is not of the COMn form.
  EXPECT_EQ(Run({"ports", "--map", "NETWORK", (tree_.dev() / "ttyACM0").string()}), kExitUsage);

  ASSERT_EQ(Run({"ports", "--unmap", "COM3", "--json"}), kExitOk) << err_.str();
  EXPECT_FALSE(fs::exists(fs::symlink_status(MapLink("COM3"))));
  EXPECT_TRUE(MustParse(out_.str())["wasMapped"].boolean) << out_.str();
  EXPECT_TRUE(fs::is_symlink(MapLink("COM4")));
  // A second unmap of the same name still exits with success.
  ASSERT_EQ(Run({"ports", "--unmap", "COM3"}), kExitOk);
  // A name with no map entry falls back to a default node: COM3 to /dev/ttyS2, as COM1 to ttyS0
  // above.
  EXPECT_TRUE(Has(out_.str(), "COM3 was not in the device map; it means /dev/ttyS2")) << out_.str();
}

// The line of `com` in the listing's text, each run of padding shown as one '|':
// "COM3|/dev/ttyUSB0|present, device map".
std::string ComLine(const std::string& text, const std::string& com) {
  // Worked example: "COM3  /dev/ttyUSB0   present, device map" becomes "COM3|/dev/ttyUSB0|present,
  // device map". The trailing space in the prefix keeps "COM1" from matching a COM19 line; an
  // empty string means no line matched.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(com + ' ')) continue;
    std::string packed;
    for (size_t i = 0; i < line.size(); ++i) {
      // A single space is copied as is, as in "present, device map"; a run of two or more becomes
      // one '|' while the inner loop skips the rest of the run.
      if (line.compare(i, 2, "  ") != 0) {
        packed += line[i];
        continue;
      }
      packed += '|';
      while (i + 1 < line.size() && line[i + 1] == ' ') ++i;
    }
    return packed;
  }
  return {};
}

// The dialog's Port list and the listing's COM lines tell the same of each COM name on one machine.
TEST_F(CliPortsTreeTest, ThePortListAndTheComLinesAgreeOnWhatIsBehindEachComName) {
  PtyPair pty;  // its private device map takes over from the fixture's
  ASSERT_TRUE(pty.ok());
  // COM7 then leads to the pty's slave: the case with n 7 below.
  pty.MapAsCom(7);
  // The prepared /dev holds the machine's pseudo terminals, as a real one does.
  fs::create_directory_symlink("/dev/pts", tree_.dev() / "pts");
  // The links written here are read by both the Port list and the listing.
  const fs::path map = PortMapDirectory();
  fs::create_symlink(fs::path("/dev/serial/by-id") / kFtdiById, map / "COM3");
  fs::create_symlink("/dev/ttyACM0", map / "COM4");
  fs::remove(tree_.dev() / "ttyACM0");               // the kernel has the port, udev has made no node yet
  fs::create_symlink("/dev/ttyUSB5", map / "COM6");  // an adapter that is not plugged in

  struct Case {
    int n;
    std::string device, state;  // the listing's
    bool mapped;
    std::string entry;  // the Port list's
  };
  const std::string dev = tree_.dev().string();
  // The listing shows real /dev paths, while a Port list entry shows a device only when something
  // behind the name can answer a probe, for COM1 under the fake /dev; a bare name otherwise.
  const std::vector<Case> cases = {
      {1, "/dev/ttyS0", "present", false, "COM1  " + dev + "/ttyS0"},
      // The node is there, but the kernel shows no UART behind the name: no probe can answer.
      {2, "/dev/ttyS1", "present", false, "COM2"},
      {3, "/dev/serial/by-id/" + std::string(kFtdiById), "present", true, "COM3  FT232R USB UART (A12345)"},
      {4, "/dev/ttyACM0", "missing", true, "COM4"},
      {5, "/dev/ttyS4", "missing", false, "COM5"},
      {6, "/dev/ttyUSB5", "missing", true, "COM6"},
      {7, pty.SlavePath(), "present", true, "COM7  " + pty.SlavePath()},
      {19, "/dev/ttyS18", "missing", false, "COM19"},
  };

  const std::vector<std::string> entries = PortListTexts({tree_.sys(), tree_.dev()});
  ASSERT_EQ(Run({"ports"}), kExitOk) << err_.str();
  const std::string text = out_.str();
  ASSERT_EQ(Run({"ports", "--json"}), kExitOk) << err_.str();
  const JsonValue json = MustParse(out_.str());
  // The Port list has one entry more than the 19 COM ports, so entries are indexed by the COM
  // number itself and index 0 is not checked.
  ASSERT_EQ(entries.size(), 20u);
  ASSERT_EQ(json["comPorts"].items.size(), 19u);
  for (const Case& c : cases) {
    const std::string com = "COM" + std::to_string(c.n);
    EXPECT_EQ(entries[static_cast<size_t>(c.n)], c.entry) << com;
    EXPECT_EQ(ComLine(text, com), com + "|" + c.device + "|" + c.state + (c.mapped ? ", device map" : ""))
        << text;
    // comPorts starts at COM1, so COMn sits at index n - 1.
    const JsonValue& port = json["comPorts"].items.at(static_cast<size_t>(c.n - 1));
    EXPECT_EQ(port["name"].text, com);
    EXPECT_EQ(port["device"].text, c.device) << com;
    EXPECT_EQ(port["state"].text, c.state) << com;
    EXPECT_EQ(port["mapped"].boolean, c.mapped) << com;
  }
}

// ---- against the probe on a pty, by its device path ----

class CliDevicePathTest : public ::testing::Test {
 protected:
  // emplace replaces any earlier simulator, so a later Start brings a new pty with a path of its
  // own.
  void Start(sim::ProbeConfig config = {}) { pty_.emplace(std::move(config), 0); }
  CliRun Run(std::vector<std::string> args) {
    // The empty string after --port is a placeholder: once six items are appended it sits fifth
    // from the end, where the next line puts the pty's path. Start must have run before, or pty_
    // is empty.
    for (const char* a : {"--port", "", "--speed", "115200", "--attempts", "2"}) args.emplace_back(a);
    args[args.size() - 5] = pty_->devicePath();
    return RunCliProcess(args, config_.Env());
  }
  // Each line of the log must parse on its own as one JSON object; a missing file gives an empty
  // list.
  std::vector<JsonValue> LogLines() const {
    std::ifstream in(files_ / "rig.jsonl");
    std::vector<JsonValue> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(MustParse(line));
    return lines;
  }

  IsolatedConfig config_;
  TempDir files_;
  std::optional<SimOnPty> pty_;
};

TEST_F(CliDevicePathTest, IdentifiesTheProbeByDevicePathAndPrintsOneJsonObject) {
  Start();
  // rfind from position 0 checks that the path begins with /dev/pts/.
  ASSERT_EQ(pty_->devicePath().rfind("/dev/pts/", 0), 0u) << pty_->devicePath();
  const CliRun run = Run({"identify", "--json"});
  ASSERT_EQ(run.status, kExitOk) << run.All();
  // The only newline is the last character, so the whole object is one line.
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
  const JsonValue value = MustParse(run.out);
  EXPECT_EQ(value["command"].text, "identify");
  EXPECT_EQ(value["serialNumber"].text, "12345678");
  EXPECT_EQ(value["mac"].text, "0A1F2E123456");
  EXPECT_EQ(value["loaderVersion"].text, "1.02");
  EXPECT_EQ(value["result"].text, "0");
  EXPECT_EQ(value["exitStatus"].text, "0");
  EXPECT_EQ(value["durationMs"].type, JsonValue::Type::kNumber);
  EXPECT_TRUE(Has(run.err, "Connecting to TARN Loader passed!")) << "status texts stay on standard error";
}

TEST_F(CliDevicePathTest, LogsAPassedAndAFailedUpdateOneLineEach) {
  sim::ProbeConfig config;
  // A quote and a backslash in the serial number test the escaping of every log field derived from
  // it.
  config.serialNumber = "A7\"B\\C9Z";
  Start(config);
  const auto file = files_.WriteFile("KV7LNKFW.123", FirmwareText(123));
  const std::string log = (files_ / "rig.jsonl").string();
  const CliRun passed = Run({"update", file.string(), "--log", log, "--json"});
  ASSERT_EQ(passed.status, kExitOk) << passed.All();
  EXPECT_EQ(MustParse(passed.out)["loadedVersion"].text, "1.23");
  // Saved before reset, since the second probe runs on a new pty with its own path.
  const std::string firstDevice = pty_->devicePath();
  pty_.reset();

  sim::ProbeConfig failing = config;
  // A programming fault inside the image makes the second update fail with -4007, the result
  // checked in the log below.
  failing.faults.programFailAt = {0x100000 + 0x800};
  Start(failing);
  const auto older = files_.WriteFile("KV7LNKFW.045", FirmwareText(45));
  // Without --json the log is still written, and the second run appends to it: the file ends with
  // two lines.
  const CliRun failed = Run({"update", older.string(), "--log", log});
  ASSERT_EQ(failed.status, kExitFailed) << failed.All();

  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  const JsonValue& ok = lines[0];
  EXPECT_EQ(ok["operation"].text, "update");
  EXPECT_EQ(ok["port"].text, firstDevice);
  EXPECT_EQ(ok["serialNumber"].text, "A7\"B\\C9Z");
  // In both tests of this fixture the MAC text equals 0A1F2E followed by the serial number's first
  // six characters.
  EXPECT_EQ(ok["mac"].text, "0A1F2EA7\"B\\C");
  EXPECT_EQ(ok["versionBefore"].text, "unknown");
  EXPECT_EQ(ok["versionAfter"].text, "1.23");
  EXPECT_EQ(ok["file"].text, file.string());
  EXPECT_EQ(ok["fileVersion"].text, "1.23");
  EXPECT_EQ(ok["result"].text, "0");
  EXPECT_EQ(ok["resultText"].text, "Updating firmware passed!");
  EXPECT_EQ(ok["exitStatus"].text, "0");
  // Only the timestamp's form is checked: its length by the sample text and the trailing Z for
  // UTC.
  EXPECT_EQ(ok["time"].text.size(), std::string("2026-01-01T00:00:00.000Z").size()) << ok["time"].text;
  EXPECT_EQ(ok["time"].text.back(), 'Z');

  const JsonValue& bad = lines[1];
  EXPECT_EQ(bad["file"].text, older.string());
  EXPECT_EQ(bad["fileVersion"].text, "0.45");
  EXPECT_EQ(bad["result"].text, "-4007");
  EXPECT_EQ(bad["exitStatus"].text, "1");
  EXPECT_EQ(bad["resultText"].text, "Updating firmware failed!");
  EXPECT_EQ(bad["versionAfter"].text, "unknown");
  EXPECT_EQ(bad["serialNumber"].text, "A7\"B\\C9Z");
  EXPECT_EQ(bad["port"].text, pty_->devicePath());
}

TEST_F(CliDevicePathTest, APortHeldByOneProcessIsRefusedToAnother) {
  Start();
  SystemSerialPorts ports;
  // This process holds the pty open; the child must find the hold and name this process's id.
  std::unique_ptr<SerialPort> port = ports.Open(pty_->devicePath());
  ASSERT_NE(port, nullptr);
  const CliRun run = Run({"identify", "--json"});
  // Released only after the child has finished.
  port.reset();
  EXPECT_EQ(run.status, kExitNoProbe) << run.All();
  EXPECT_TRUE(Has(run.err, pty_->devicePath() + " is held by process " + std::to_string(getpid())))
      << run.err;
  const JsonValue value = MustParse(run.out);
  EXPECT_EQ(value["result"].text, std::to_string(kSerialPortError));
  EXPECT_EQ(value["exitStatus"].text, "3");
  // No transmission reached the probe, so the refusal came before any contact.
  EXPECT_EQ(pty_->probe().GetCounters().transmissions, 0u);
}

TEST_F(CliDevicePathTest, ALogThatCannotBeOpenedStopsBeforeTheProbeIsTouched) {
  Start();
  // The folder does not exist, so the log cannot be opened; the run must stop with a usage error
  // before the probe sees any transmission.
  const CliRun run = Run({"identify", "--log", (files_ / "no-such-dir" / "rig.jsonl").string()});
  EXPECT_EQ(run.status, kExitUsage) << run.All();
  EXPECT_TRUE(Has(run.err, "--log")) << run.err;
  EXPECT_EQ(pty_->probe().GetCounters().transmissions, 0u);
}

}  // namespace
}  // namespace tarnlink::testing
