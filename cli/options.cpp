/*
 * Parses tarnlink-cli's arguments in two passes. ReadArguments walks the line once and picks out
 * the command word, the operands and each option by name through the Rules table; it only records
 * the options with their raw values. ParseCommandLine then checks that each recorded option
 * belongs to the command and runs its handler, which validates the value and writes Options.
 * CheckWhole finally refuses operand counts and option combinations that no single handler can
 * see. The first error found ends parsing and is returned as text.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

#include "cli/command_table.h"
#include "link/link.h"

namespace tarnlink::cli {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A whole decimal number of at most nine digits; nullopt for anything else.
std::optional<int> ParseSmallNumber(std::string_view text) {
  // Nine digits at most keeps value within int (999999999 is below 2^31), so the loop cannot
  // overflow; empty text, signs and spaces are refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsDigitsAndDots(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Which commands an option belongs to.
enum class Applies {
  kProbeCommands,  // every command that talks to a probe
  kEveryCommand,
  kOneCommand,  // only OptionRule::command
};

// One option: its name, whether a value follows, the commands it belongs to, and what it does
// with the value; the handler returns an error text.
struct OptionRule {
  const char* name;
  bool takesValue;
  Applies applies;
  Command command;
  // Handlers run only after the command is known, in the order the options were given, so a
  // repeated option's later value wins.
  std::function<std::string(Options&, const std::string&)> apply;
};

// Flag and Text build single-command rules from a pointer to the Options member they set, so each
// such option takes one line of the table.
OptionRule Flag(const char* name, Command command, bool Options::*field) {
  return {name, false, Applies::kOneCommand, command, [field](Options& o, const std::string&) {
            o.*field = true;
            return std::string();
          }};
}

OptionRule Text(const char* name, Command command, std::optional<std::string> Options::*field) {
  return {name, true, Applies::kOneCommand, command, [field](Options& o, const std::string& v) {
            o.*field = v;
            return std::string();
          }};
}

std::string ApplyPort(Options& o, const std::string& v) {
  // A value starting with a slash is a device path; each branch clears the other field, so --port
  // /dev/ttyUSB0 followed by --port COM3 leaves only portNumber 3.
  if (v.starts_with('/')) {
    o.portDevice = v;
    o.portNumber.reset();
    return {};
  }
  o.portDevice.reset();
  o.portNumber = ParsePortName(v);
  if (!o.portNumber)
    return "--port: \"" + v +
           "\" is not a port; use NETWORK or COM1 to COM19, or a device path (/dev/ttyUSB0)";
  return {};
}

std::string ApplySpeed(Options& o, const std::string& v) {
  const auto bps = ParseSmallNumber(v);
  // When the text is not a number, find runs with 0, and the !bps test refuses that case whatever
  // the table holds; speedIndex records the table position, not the bit rate.
  const auto it = std::find(kSpeedTable.begin(), kSpeedTable.end(), bps.value_or(0));
  if (!bps || it == kSpeedTable.end())
    return "--speed: \"" + v + "\" is not a line speed; use 9600, 19200, 38400, 57600 or 115200";
  o.speedIndex = static_cast<int>(it - kSpeedTable.begin());
  return {};
}

std::string ApplyAddress(Options& o, const std::string& v) {
  if (v.empty() || v.find(' ') != std::string::npos)
    return "--address: \"" + v + "\" is not an address; give the probe's IPv4 address or host name";
  // AddressProblem refuses only texts of digits and dots that are not four numbers; host names
  // pass here.
  if (const std::string problem = AddressProblem(v); !problem.empty()) return "--address: " + problem;
  o.address = v;
  return {};
}

std::string ApplyAttempts(Options& o, const std::string& v) {
  const auto n = ParseSmallNumber(v);
  if (!n || *n < 1 || *n > 10) return "--attempts: \"" + v + "\" is not a number from 1 to 10";
  o.attempts = *n;
  return {};
}

std::string ApplyComName(const char* option, std::optional<int>& field, const std::string& v) {
  field = ParsePortName(v);
  // ParsePortName gives 0 for NETWORK, and that is refused here because only COM1 to COM19 are
  // accepted.
  if (!field || *field == 0)
    return std::string(option) + ": \"" + v + "\" is not a COM name; use COM1 to COM19";
  return {};
}

const std::vector<OptionRule>& Rules() {
  using enum Applies;
  static const std::vector<OptionRule> rules = {
      {"--port", true, kProbeCommands, Command::kNone, ApplyPort},
      {"--speed", true, kProbeCommands, Command::kNone, ApplySpeed},
      {"--address", true, kProbeCommands, Command::kNone, ApplyAddress},
      {"--attempts", true, kProbeCommands, Command::kNone, ApplyAttempts},
      {"--trace", false, kProbeCommands, Command::kNone,
       [](Options& o, const std::string&) {
         o.trace = true;
         return std::string();
       }},
      {"--json", false, kEveryCommand, Command::kNone,
       [](Options& o, const std::string&) {
         o.json = true;
         return std::string();
       }},
      {"--log", true, kProbeCommands, Command::kNone,
       [](Options& o, const std::string& v) -> std::string {
         if (v.empty()) return "--log needs a FILE";
         o.logFile = v;
         return {};
       }},
      {"--map", true, kOneCommand, Command::kPorts,
       [](Options& o, const std::string& v) { return ApplyComName("--map", o.mapPort, v); }},
      {"--unmap", true, kOneCommand, Command::kPorts,
       [](Options& o, const std::string& v) { return ApplyComName("--unmap", o.unmapPort, v); }},
      Flag("--yes", Command::kErase, &Options::yes),
      Flag("--verify", Command::kUpdate, &Options::verify),
      Flag("--dry-run", Command::kUpdate, &Options::dryRun),
      Flag("--force", Command::kUpdate, &Options::force),
      Text("--backup", Command::kUpdate, &Options::backup),
      Flag("--all", Command::kBackup, &Options::all),
      Flag("--show", Command::kSetup, &Options::show),
      Text("--ip", Command::kSetup, &Options::ip),
      Text("--mask", Command::kSetup, &Options::mask),
      Text("--gateway", Command::kSetup, &Options::gateway),
      Text("--host", Command::kSetup, &Options::host),
      Text("--config", Command::kSetup, &Options::config),
  };
  return rules;
}

const OptionRule* FindRule(std::string_view name) {
  for (const auto& rule : Rules())
    if (name == rule.name) return &rule;
  return nullptr;
}

bool Belongs(const OptionRule& rule, const CommandEntry& entry) {
  switch (rule.applies) {
    case Applies::kProbeCommands:
      return entry.talksToProbe;
    case Applies::kEveryCommand:
      return true;
    case Applies::kOneCommand:
      return rule.command == entry.command;
  }
  return false;
}

using GivenOptions = std::vector<std::pair<const OptionRule*, std::string>>;

// One option argument at args[i] (and its value, which may be the next argument): added to
// given, or an error text.
std::string ReadOption(const std::vector<std::string>& args, size_t& i, GivenOptions& given) {
  const std::string& arg = args[i];
  const size_t eq = arg.find('=');
  const std::string name = arg.substr(0, eq);
  const OptionRule* rule = FindRule(name);
  if (!rule) return "unknown option " + name;
  std::string value;
  // The value comes from --name=value or else from the next argument, whatever that starts with;
  // --port=COM3 and --port COM3 read alike, while --trace=1 is refused.
  if (rule->takesValue) {
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return name + " needs a value";
    }
  } else if (eq != std::string::npos) {
    return name + " takes no value";
  }
  given.emplace_back(rule, value);
  return {};
}

// Options may stand before or after the command word; they are checked against the command once
// the whole line is read. Returns false when the line is done with (an error, --help, --version).
bool ReadArguments(const std::vector<std::string>& args, ParseResult& result, GivenOptions& given) {
  Options& o = result.options;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After --, dashes mean nothing: every later argument is the command word or an operand.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h" || arg == "--version")) {
      o.command = arg == "--version" ? Command::kVersion : Command::kHelp;
      return false;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      result.error = ReadOption(args, i, given);
      if (!result.error.empty()) return false;
    } else if (o.command == Command::kNone) {
      const CommandEntry* entry = FindCommand(arg);
      if (!entry) {
        result.error = "unknown command \"" + arg + "\"";
        return false;
      }
      o.command = entry->command;
    } else {
      o.operands.push_back(arg);
    }
  }
  return true;
}

// What no single option can see: operands, and options that exclude one another.
std::string CheckWhole(const Options& o, const CommandEntry& entry) {
  // With --map the DEVICE is the single operand, whatever the command's own maximum.
  const size_t maxOperands = o.mapPort ? 1 : entry.maxOperands;
  // The operand count is checked first, then the exclusions in order; only the first problem found
  // is reported.
  if (o.operands.size() > maxOperands) return "unexpected argument \"" + o.operands[maxOperands] + "\"";
  if (o.operands.size() < entry.minOperands) return std::string(entry.word) + " needs a FILE";
  if (o.show && (o.ip || o.mask || o.gateway || o.host || o.config))
    return "setup --show only reads the record; it takes no values to write";
  if (o.dryRun && o.backup) return "--dry-run writes nothing, so there is nothing to --backup before";
  if (o.mapPort && o.operands.empty()) return "--map needs the DEVICE: ports --map COMn DEVICE";
  if (o.mapPort && o.unmapPort) return "--map and --unmap go one at a time";
  if (o.dryRun && o.verify) return "--dry-run writes nothing, so there is nothing to --verify";
  return {};
}

}  // namespace

std::optional<int> ParsePortName(const std::string& text) {
  const std::string upper = Upper(text);
  if (upper == "NETWORK") return 0;
  // A leading zero is refused, so COM05 fails; COM1 to COM19 pass in any letter case, for example
  // com7 gives 7, while COM20 fails the range check.
  if (upper.size() < 4 || upper.compare(0, 3, "COM") != 0 || upper[3] == '0') return std::nullopt;
  const auto number = ParseSmallNumber(std::string_view(upper).substr(3));
  if (!number || *number < 1 || *number > 19) return std::nullopt;
  return number;
}

bool IsStrictDottedQuad(const std::string& text) {
  int numbers = 0;
  size_t pos = 0;
  while (true) {
    size_t digits = 0;
    int value = 0;
    // At most four digits of a field are read; a fourth digit makes digits 4 and fails the check
    // below, so 1000 cannot overflow value.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++numbers;
    // The text may end only after the fourth number: 1.2.3 ends with numbers 3 and fails, and
    // 1.2.3.4.5 meets a dot after the fourth number and fails.
    if (pos == text.size()) return numbers == 4;
    if (text[pos] != '.' || numbers == 4) return false;
    ++pos;
  }
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  GivenOptions given;
  if (!ReadArguments(args, result, given)) return result;
  Options& o = result.options;
  if (o.command == Command::kNone) {
    result.error = "no command given";
    return result;
  }
  // Help given as the command word needs none of the option checks below.
  if (o.command == Command::kHelp) return result;
  const CommandEntry& entry = *EntryOf(o.command);
  for (const auto& [rule, value] : given) {
    // Options are checked against the command only here, so they may stand before the command
    // word.
    if (!Belongs(*rule, entry)) {
      result.error = std::string(rule->name) + " does not apply to " + entry.word;
      return result;
    }
    if (std::string error = rule->apply(o, value); !error.empty()) {
      result.error = error;
      return result;
    }
  }
  result.error = CheckWhole(o, entry);
  return result;
}

std::string AddressProblem(const std::string& address) {
  if (!IsDigitsAndDots(address) || IsStrictDottedQuad(address)) return {};
  return "\"" + address + "\" is not an IPv4 address; give four numbers 0 to 255 separated by dots";
}

}  // namespace tarnlink::cli
