// tarnlink-cli's command line: the input's bytes, split at NUL bytes, are the arguments. The probe
// is absent and the harness never runs a command that would reach for it (or for a file, a port or
// the device map): a line that parses is only resolved to its channel, a line that does not is run
// whole, since a refused line stops before anything is touched. Checked: a refusal is exit status 2
// with its reason (and one JSON object when --json was asked for); a parsed line names a command of
// the table with as many operands as it takes; the only address a channel ever leads to is one the
// operator typed or stored, and one of digits and dots only as four numbers 0 to 255.
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command_table.h"
#include "cli/options.h"
#include "cli/probe_session.h"
#include "fuzz/harness.h"
#include "fuzz/harness_list.h"
#include "ops/probe_ops.h"
#include "settings/setup_settings.h"
#include "testkit/link_under_test.h"

namespace tarnlink::fuzz {
namespace {

constexpr size_t kMaxArguments = 24;

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= kMaxArguments; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  if (size == 0) args.clear();
  return args;
}

bool AsksForJson(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--json") return true;
  }
  return false;
}

// A refused line, run whole: it must stop at the refusal.
void CheckRefusal(const std::vector<std::string>& args, const std::string& error) {
  std::ostringstream out, err;
  std::istringstream in;
  cli::CliIo io{out, err, in};
  // A refused line never reaches the link; the objects are there because every run is handed them.
  static testing::LinkUnderTest probe;
  static ProbeContext context{probe.link_, probe.loader_, probe.reader_, {}};
  FUZZ_CHECK(cli::RunCli(args, io, context) == 2);
  FUZZ_CHECK(err.str().rfind("tarnlink-cli: " + error + "\n", 0) == 0);
  if (AsksForJson(args)) {
    const std::string object = out.str();
    FUZZ_CHECK(object.starts_with('{') && object.ends_with("}\n"));
    FUZZ_CHECK(object.find('\n') == object.size() - 1);
    FUZZ_CHECK(object.find("\"exitStatus\":2") != std::string::npos);
    FUZZ_CHECK(object.find("\"error\":") != std::string::npos);
  } else {
    FUZZ_CHECK(out.str().empty());
  }
}

// Where a parsed line's channel leads, with the stored address given.
void CheckChannel(const cli::Options& options, const std::string& storedAddress) {
  SetupSettings stored;
  stored.tarnIp = storedAddress;
  const cli::ChannelResolution channel = cli::ResolveChannel(options, stored);
  if (!channel.error.empty() || channel.choice.portNumber != 0) return;
  const std::string& address = channel.choice.address;
  FUZZ_CHECK(!address.empty());
  FUZZ_CHECK(cli::AddressProblem(address).empty());
  if (options.address) {
    FUZZ_CHECK(address == *options.address);
  } else {
    FUZZ_CHECK(address == storedAddress && address != kFallbackLoaderAddress);
  }
}

}  // namespace

void FuzzCliCommandLine(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = Arguments(data, size);
  const cli::ParseResult parsed = cli::ParseCommandLine(args);
  if (!parsed.error.empty()) {
    CheckRefusal(args, parsed.error);
    return;
  }
  const cli::Options& options = parsed.options;
  if (options.command == cli::Command::kHelp || options.command == cli::Command::kVersion) return;
  const cli::CommandEntry* entry = cli::EntryOf(options.command);
  FUZZ_CHECK(entry != nullptr && entry->run != nullptr);
  FUZZ_CHECK(options.operands.size() >= entry->minOperands);
  FUZZ_CHECK(options.operands.size() <= (options.mapPort ? 1 : entry->maxOperands));
  if (options.json) FUZZ_CHECK(AsksForJson(args));
  if (options.address) FUZZ_CHECK(cli::AddressProblem(*options.address).empty());
  if (!entry->talksToProbe) {
    FUZZ_CHECK(!options.address && !options.portNumber && !options.portDevice && !options.logFile);
    return;
  }
  CheckChannel(options, kFallbackLoaderAddress);
  CheckChannel(options, args.back());
}

}  // namespace tarnlink::fuzz
