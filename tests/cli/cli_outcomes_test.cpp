// Every command in every outcome it can reach against the simulated probe (UDP loopback), run twice:
// as text and with --json --log. The JSON object, the log line, the text and the exit status must
// tell the same story: the exit status in both, a result code of 0 only for success (a failure
// carries its code or its error), the command's own fields as the text shows them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "cli/exit_codes.h"
#include "loader/flash_ops.h"
#include "testkit/loopback.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/json_parse.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink::testing {
namespace {

using namespace tarnlink::cli;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr int kAnyCode = 1;  // Outcome::result: some non-zero result code, whichever the channel gave
constexpr char kUpdate45[] = "update {files}/KV7LNKFW.045";

// One run's world: a fresh probe, a scratch folder with a valid and a broken firmware file, and
// no stored settings.
class Scene {
 public:
  explicit Scene(const sim::ProbeConfig& config) : sim_(config) {
    files_.WriteFile("KV7LNKFW.045", FirmwareText(45));
    std::string broken = FirmwareText(46);
    broken.erase(broken.rfind("S3") + 10, 1);
    files_.WriteFile("broken.srec", broken);
  }
  std::string Expand(std::string text) const {
    for (size_t at; (at = text.find("{files}")) != std::string::npos;)
      text.replace(at, 7, files_.path().string());
    return text;
  }
  std::vector<std::string> Channel() const {
    return {"--port", "NETWORK", "--address", sim_.address(), "--attempts", "2"};
  }
  // Runs a command line given as words separated by spaces: {files} is the scratch folder,
  // {channel} the probe's channel options, {80bytes} a name of 40 two-byte characters.
  CliRun Run(const std::string& words, std::vector<std::string> extra = {}, std::string input = {}) {
    std::vector<std::string> args;
    std::istringstream split(Expand(words));
    for (std::string word; split >> word;) {
      if (word == "{channel}") {
        for (const std::string& option : Channel()) args.push_back(option);
      } else {
        args.push_back(word == "{80bytes}" ? Umlauts() : word);
      }
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCliProcess(args, config_.Env(std::move(input)));
  }
  static std::string Umlauts() {
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\xc3\xbc";  // ü, two bytes each
    return name;
  }
  SimOnLoopback& sim() { return sim_; }
  const TempDir& files() const { return files_; }

 private:
  SimOnLoopback sim_;
  TempDir files_;
  IsolatedConfig config_;
};

struct Outcome {
  std::string name;
  std::string words;  // the command line; with {channel}, the probe's channel options go there
  int exitStatus;
  std::optional<int> result;  // nullopt: null (a failure no code describes: the error says it)
  std::string says;           // in the text run's output, and in the JSON's status or error
  std::vector<std::pair<std::string, std::string>> fields = {};  // JSON text fields the text shows too
  std::function<void(Scene&)> prepare = {};
  sim::ProbeConfig config = {};
  std::string input = {};
  std::string never = {};  // text the text run must not print
};

void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }

sim::ProbeConfig Faulty(const std::function<void(sim::Faults&)>& fault) {
  sim::ProbeConfig config;
  fault(config.faults);
  return config;
}

const auto kUpdated = [](Scene& s) {
  ASSERT_EQ(s.Run(std::string(kUpdate45) + " {channel}").status, kExitOk);
};
const char kSetupValues[] =
    "setup --ip 127.0.3.4 --mask 255.255.0.0 --gateway 127.0.0.254 --host 127.0.9.9 --config rig.cfg";

std::vector<Outcome> Outcomes() {
  const std::vector<std::pair<std::string, std::string>> identity = {
      {"serialNumber", "12345678"}, {"mac", "0A1F2E123456"}, {"loaderVersion", "1.02"}};
  const std::vector<std::pair<std::string, std::string>> setup = {{"ip", "127.0.3.4"},
                                                                  {"mask", "255.255.0.0"},
                                                                  {"gateway", "127.0.0.254"},
                                                                  {"host", "127.0.9.9"},
                                                                  {"config", "rig.cfg"}};
  auto shownSetup = setup;
  shownSetup.emplace_back("mac", "0A1F2E123456");
  return {
      {"IdentifyPasses", "identify {channel}", kExitOk, 0, "Connecting to TARN Loader passed!", identity},
      {"IdentifyWithoutAddress", "identify", kExitUsage, std::nullopt, "no probe address"},
      {"IdentifyWithoutIdentity",
       "identify {channel}",
       kExitNoProbe,
       std::nullopt,
       "answered without an identity",
       {},
       {},
       Faulty([](sim::Faults& f) { f.shortIdentity = true; })},
      {"IdentifyNobodyThere", "identify --address {absent} --attempts 1", kExitNoProbe, kAnyCode,
       "Connecting to TARN loader failed!"},
      {"IdentifyThreePartAddress", "identify --address 127.1", kExitUsage, std::nullopt,
       "\"127.1\" is not an IPv4 address"},
      {"IdentifyNumberAddress", "identify --address 2130706433", kExitUsage, std::nullopt,
       "\"2130706433\" is not an IPv4 address"},
      {"IdentifyLogCannotBeOpened", "identify {channel} --log {files}/none/rig.jsonl", kExitUsage,
       std::nullopt, "--log"},
      // The probe was identified, but its record could not be kept: the object says exit status 1.
      {"IdentifyLogCannotBeWritten", "identify {channel} --log /dev/full", kExitFailed, std::nullopt,
       "could not be written to /dev/full"},
      {"ErasePasses", "erase --yes {channel}", kExitOk, 0, "Erasing Flash passed!", {}, {}, {}, {}, "B/s"},
      {"EraseNotConfirmed",
       "erase {channel}",
       kExitNotConfirmed,
       std::nullopt,
       "Nothing erased",
       {},
       {},
       {},
       "n\n"},
      {"EraseFails",
       "erase --yes {channel}",
       kExitFailed,
       -4006,
       "Erasing Flash failed!",
       {},
       {},
       Faulty([](sim::Faults& f) { f.eraseFailAt = {0x4000}; }),
       {},
       "B/s"},
      {"UpdatePasses",
       std::string(kUpdate45) + " {channel}",
       kExitOk,
       0,
       "Updating firmware passed!",
       {{"fileVersion", "0.45"}, {"loadedVersion", "0.45"}}},
      {"UpdateOfTheVersionHeld",
       std::string(kUpdate45) + " {channel}",
       kExitOk,
       0,
       "already holds 0.45; nothing programmed, --force programs it again",
       {{"loadedVersion", "0.45"}},
       kUpdated,
       {},
       {},
       "Updating firmware passed!"},
      {"UpdateDryRun", std::string(kUpdate45) + " --dry-run {channel}", kExitOk, 0, "Nothing was written"},
      {"UpdateOfABrokenFile", "update {files}/broken.srec {channel}", kExitInvalidFile, -4003,
       "Invalid Firmware File!"},
      {"UpdateProgrammingFails",
       std::string(kUpdate45) + " {channel}",
       kExitFailed,
       -4007,
       "Updating firmware failed!",
       {{"fileVersion", "0.45"}},
       {},
       Faulty([](sim::Faults& f) { f.programFailAt = {0x100800}; })},
      {"SetupPasses", std::string(kSetupValues) + " {channel}", kExitOk, 0, "Writing setup data passed",
       setup},
      {"SetupWriteFails",
       std::string(kSetupValues) + " {channel}",
       kExitFailed,
       -4006,
       "Transfer failed!",
       {},
       {},
       Faulty([](sim::Faults& f) { f.eraseFailAt = {kSetupRecordAddress}; })},
      {"SetupMalformedAddress", "setup --ip 1.2.3 {channel}", kExitUsage, std::nullopt,
       "\"1.2.3\" is not an IPv4 address"},
      {"SetupNameTooLong", std::string(kSetupValues) + " {channel} --config {80bytes}", kExitUsage,
       std::nullopt, "the name has 80 bytes (40 characters); the probe keeps at most 79 bytes"},
      {"SetupShowErased", "setup --show {channel}", kExitOk, 0, "The setup record is erased"},
      {"SetupShowValid", "setup --show {channel}", kExitOk, 0, "", shownSetup,
       [](Scene& s) { ASSERT_EQ(s.Run(std::string(kSetupValues) + " {channel}").status, kExitOk); }},
      {"SetupShowMalformed",
       "setup --show {channel}",
       kExitFailed,
       std::nullopt,
       "The setup record is malformed",
       {{"mac", "0011FFFFFFFF"}},
       [](Scene& s) {
         s.sim()->WriteFlash(kSetupRecordAddress, std::vector<uint8_t>{0x00, 0x11});
       }},
      {"BackupWithoutImage",
       "backup {files}/old.s19 {channel}",
       kExitFailed,
       std::nullopt,
       "holds no marked image",
       {{"file", "{files}/old.s19"}}},
      {"BackupPasses",
       "backup {files}/old.s19 {channel}",
       kExitOk,
       0,
       "Backup saved to {files}/old.s19",
       {{"file", "{files}/old.s19"}},
       kUpdated},
      {"BackupCannotBeWritten",
       "backup {files}/none/old.s19 {channel}",
       kExitFailed,
       std::nullopt,
       "cannot be written",
       {{"file", "{files}/none/old.s19"}},
       kUpdated},
      {"StartPasses",
       "start {channel}",
       kExitOk,
       0,
       "Firmware 0.45 started",
       {{"started", "0.45"}},
       kUpdated},
      {"InfoOfAValidFile",
       "info {files}/KV7LNKFW.045",
       kExitOk,
       0,
       "valid firmware file",
       {{"version", "0.45"}}},
      {"InfoOfABrokenFile", "info {files}/broken.srec", kExitInvalidFile, -4003, "is not a valid record"},
      {"InfoOfNoFile", "info {files}/absent.srec", kExitInvalidFile, -4003, "cannot be opened"},
      {"PortsUnmapOfNothing", "ports --unmap COM3", kExitOk, 0, "COM3 was not in the device map"},
  };
}

class CliOutcomeTest : public ::testing::TestWithParam<Outcome> {};

// One run of an outcome in a scene of its own, with {files} and {absent} filled in.
struct Ran {
  CliRun run;
  std::string says;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string log;    // the --log file's text
  uint64_t sent = 0;  // frames the probe received from the command itself
};

Ran RunOutcome(const Outcome& o, bool asJson, const std::string& absent) {
  Scene scene(o.config);
  Ran ran;
  if (o.prepare) o.prepare(scene);
  if (::testing::Test::HasFatalFailure()) return ran;
  std::string words = o.words;
  if (const size_t at = words.find("{absent}"); at != std::string::npos) words.replace(at, 8, absent);
  const std::string log = (scene.files() / "rig.jsonl").string();
  std::vector<std::string> extra;
  const bool offline = o.words.starts_with("info") || o.words.starts_with("ports");  // no probe, no log
  if (asJson && offline)
    extra = {"--json"};
  else if (asJson)
    extra = Has(o.words, "--log") ? std::vector<std::string>{"--json"}
                                  : std::vector<std::string>{"--json", "--log", log};
  const uint64_t sentBefore = scene.sim()->GetCounters().transmissions;
  ran.run = scene.Run(words, extra, o.input);
  ran.sent = scene.sim()->GetCounters().transmissions - sentBefore;
  ran.says = scene.Expand(o.says);
  for (const auto& [key, value] : o.fields) ran.fields.emplace_back(key, scene.Expand(value));
  std::ifstream in(log);
  std::getline(in, ran.log, '\0');
  return ran;
}

TEST_P(CliOutcomeTest, JsonLogTextAndExitStatusAgree) {
  const Outcome& o = GetParam();
  const std::string absent = UniqueLoopbackAddress();
  const Ran text = RunOutcome(o, false, absent);
  const Ran json = RunOutcome(o, true, absent);
  if (HasFatalFailure()) return;

  // The text run.
  EXPECT_EQ(text.run.status, o.exitStatus) << text.run.All();
  if (!o.says.empty()) {
    EXPECT_TRUE(Has(text.run.All(), text.says)) << text.says << "\n" << text.run.All();
  }
  if (!o.never.empty()) {
    EXPECT_FALSE(Has(text.run.All(), o.never)) << text.run.All();
  }
  for (const auto& [key, value] : text.fields) {
    EXPECT_TRUE(Has(text.run.All(), value)) << key << "\n" << text.run.All();
  }
  if (o.exitStatus == kExitUsage) {
    EXPECT_EQ(text.sent, 0u) << "nothing may be sent\n" << text.run.All();
  }

  // The JSON run: one object, the same exit status, a result that agrees with it.
  EXPECT_EQ(json.run.status, o.exitStatus) << json.run.All();
  std::string error;
  const auto object = ParseJson(json.run.out, &error);
  ASSERT_TRUE(object) << error << "\n" << json.run.All();
  const JsonValue& v = *object;
  EXPECT_EQ(v["exitStatus"].text, std::to_string(o.exitStatus)) << json.run.out;
  EXPECT_EQ(v["command"].text, o.words.substr(0, o.words.find(' '))) << json.run.out;
  if (!o.result) {
    EXPECT_EQ(v["result"].type, JsonValue::Type::kNull) << json.run.out;
    EXPECT_FALSE(v["error"].text.empty()) << "a failure without a code says why\n" << json.run.out;
  } else if (*o.result == kAnyCode) {
    EXPECT_EQ(v["result"].type, JsonValue::Type::kNumber) << json.run.out;
    EXPECT_NE(v["result"].text, "0") << json.run.out;
  } else {
    EXPECT_EQ(v["result"].text, std::to_string(*o.result)) << json.run.out;
  }
  if (!o.says.empty()) {
    EXPECT_TRUE(Has(v["status"].text + "\n" + v["error"].text, json.says)) << json.says << "\n"
                                                                           << json.run.out;
  }
  for (const auto& [key, value] : json.fields) {
    EXPECT_EQ(v[key].text, value) << key << "\n" << json.run.out;
  }
  if (const JsonValue* programmed = v.Get("programmed")) {
    EXPECT_EQ(programmed->boolean, o.exitStatus == kExitOk && !Has(o.says, "nothing programmed"))
        << json.run.out;
  }

  // The log line: commands that talk to the probe, once the command line could be run.
  if (json.log.empty()) return;
  const auto line = ParseJson(json.log.substr(0, json.log.find('\n')), &error);
  ASSERT_TRUE(line) << error << "\n" << json.log;
  EXPECT_EQ((*line)["exitStatus"].text, std::to_string(o.exitStatus)) << json.log;
  EXPECT_EQ((*line)["result"].type, v["result"].type) << json.log;
  EXPECT_EQ((*line)["result"].text, v["result"].text) << json.log;
  if (const JsonValue* file = v.Get("file")) {
    EXPECT_EQ((*line)["file"].text, file->text) << json.log;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, CliOutcomeTest, ::testing::ValuesIn(Outcomes()),
                         [](const ::testing::TestParamInfo<Outcome>& info) { return info.param.name; });

}  // namespace
}  // namespace tarnlink::testing
