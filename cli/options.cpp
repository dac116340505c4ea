#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

#include "link/link.h"

namespace tarnlink::cli {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A whole decimal number of at most nine digits; nullopt for anything else.
std::optional<int> ParseSmallNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Marks an option that every command takes.
const std::vector<Command> kAnyCommand = {Command::kIdentify, Command::kErase, Command::kUpdate,
                                          Command::kSetup,    Command::kStart, Command::kInfo,
                                          Command::kPorts};

struct CommandWord {
  const char* word;
  Command command;
};
constexpr CommandWord kCommands[] = {
    {"identify", Command::kIdentify}, {"erase", Command::kErase},   {"update", Command::kUpdate},
    {"setup", Command::kSetup},       {"start", Command::kStart},   {"info", Command::kInfo},
    {"ports", Command::kPorts},       {"backup", Command::kBackup}, {"help", Command::kHelp},
};

bool UsesProbe(Command c) {
  return c == Command::kIdentify || c == Command::kErase || c == Command::kUpdate || c == Command::kSetup ||
         c == Command::kStart || c == Command::kBackup;
}

// One option: its name, whether a value follows, the commands it belongs to (empty: any command
// that talks to a probe), and what it does with the value; the handler returns an error text.
struct OptionRule {
  const char* name;
  bool takesValue;
  std::vector<Command> commands;
  std::function<std::string(Options&, const std::string&)> apply;
};

std::string SetText(std::optional<std::string>& field, const std::string& value) {
  field = value;
  return {};
}

const std::vector<OptionRule>& Rules() {
  static const std::vector<OptionRule> rules = {
      {"--port",
       true,
       {},
       [](Options& o, const std::string& v) -> std::string {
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
       }},
      {"--speed",
       true,
       {},
       [](Options& o, const std::string& v) -> std::string {
         const auto bps = ParseSmallNumber(v);
         const auto it = std::find(kSpeedTable.begin(), kSpeedTable.end(), bps.value_or(0));
         if (!bps || it == kSpeedTable.end())
           return "--speed: \"" + v + "\" is not a line speed; use 9600, 19200, 38400, 57600 or 115200";
         o.speedIndex = static_cast<int>(it - kSpeedTable.begin());
         return {};
       }},
      {"--address",
       true,
       {},
       [](Options& o, const std::string& v) -> std::string {
         if (v.empty() || v.find(' ') != std::string::npos)
           return "--address: \"" + v + "\" is not an address; give the probe's IPv4 address or host name";
         o.address = v;
         return {};
       }},
      {"--attempts",
       true,
       {},
       [](Options& o, const std::string& v) -> std::string {
         const auto n = ParseSmallNumber(v);
         if (!n || *n < 1 || *n > 10) return "--attempts: \"" + v + "\" is not a number from 1 to 10";
         o.attempts = *n;
         return {};
       }},
      {"--trace",
       false,
       {},
       [](Options& o, const std::string&) {
         o.trace = true;
         return std::string();
       }},
      {"--json", false, kAnyCommand,
       [](Options& o, const std::string&) {
         o.json = true;
         return std::string();
       }},
      {"--log",
       true,
       {},
       [](Options& o, const std::string& v) -> std::string {
         if (v.empty()) return "--log needs a FILE";
         o.logFile = v;
         return {};
       }},
      {"--map",
       true,
       {Command::kPorts},
       [](Options& o, const std::string& v) -> std::string {
         o.mapPort = ParsePortName(v);
         if (!o.mapPort || *o.mapPort == 0)
           return "--map: \"" + v + "\" is not a COM name; use COM1 to COM19";
         return {};
       }},
      {"--unmap",
       true,
       {Command::kPorts},
       [](Options& o, const std::string& v) -> std::string {
         o.unmapPort = ParsePortName(v);
         if (!o.unmapPort || *o.unmapPort == 0)
           return "--unmap: \"" + v + "\" is not a COM name; use COM1 to COM19";
         return {};
       }},
      {"--yes",
       false,
       {Command::kErase},
       [](Options& o, const std::string&) {
         o.yes = true;
         return std::string();
       }},
      {"--verify",
       false,
       {Command::kUpdate},
       [](Options& o, const std::string&) {
         o.verify = true;
         return std::string();
       }},
      {"--dry-run",
       false,
       {Command::kUpdate},
       [](Options& o, const std::string&) {
         o.dryRun = true;
         return std::string();
       }},
      {"--force",
       false,
       {Command::kUpdate},
       [](Options& o, const std::string&) {
         o.force = true;
         return std::string();
       }},
      {"--backup",
       true,
       {Command::kUpdate},
       [](Options& o, const std::string& v) { return SetText(o.backup, v); }},
      {"--all",
       false,
       {Command::kBackup},
       [](Options& o, const std::string&) {
         o.all = true;
         return std::string();
       }},
      {"--show",
       false,
       {Command::kSetup},
       [](Options& o, const std::string&) {
         o.show = true;
         return std::string();
       }},
      {"--ip", true, {Command::kSetup}, [](Options& o, const std::string& v) { return SetText(o.ip, v); }},
      {"--mask",
       true,
       {Command::kSetup},
       [](Options& o, const std::string& v) { return SetText(o.mask, v); }},
      {"--gateway",
       true,
       {Command::kSetup},
       [](Options& o, const std::string& v) { return SetText(o.gateway, v); }},
      {"--host",
       true,
       {Command::kSetup},
       [](Options& o, const std::string& v) { return SetText(o.host, v); }},
      {"--config",
       true,
       {Command::kSetup},
       [](Options& o, const std::string& v) { return SetText(o.config, v); }},
  };
  return rules;
}

const OptionRule* FindRule(std::string_view name) {
  for (const auto& rule : Rules())
    if (name == rule.name) return &rule;
  return nullptr;
}

std::string CommandWordOf(Command c) {
  for (const auto& entry : kCommands)
    if (entry.command == c) return entry.word;
  return "?";
}

}  // namespace

std::optional<int> ParsePortName(const std::string& text) {
  const std::string upper = Upper(text);
  if (upper == "NETWORK") return 0;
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
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++numbers;
    if (pos == text.size()) return numbers == 4;
    if (text[pos] != '.' || numbers == 4) return false;
    ++pos;
  }
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  // Options may stand before or after the command word; they are checked against the command
  // once the whole line is read.
  std::vector<std::pair<const OptionRule*, std::string>> given;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      o.command = Command::kHelp;
      return result;
    }
    if (!optionsEnded && arg == "--version") {
      o.command = Command::kVersion;
      return result;
    }
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      const size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      const OptionRule* rule = FindRule(name);
      if (!rule) {
        result.error = "unknown option " + name;
        return result;
      }
      std::string value;
      if (rule->takesValue) {
        if (eq != std::string::npos) {
          value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          result.error = name + " needs a value";
          return result;
        }
      } else if (eq != std::string::npos) {
        result.error = name + " takes no value";
        return result;
      }
      given.emplace_back(rule, value);
      continue;
    }
    if (o.command == Command::kNone) {
      const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                   [&](const CommandWord& c) { return arg == c.word; });
      if (it == std::end(kCommands)) {
        result.error = "unknown command \"" + arg + "\"";
        return result;
      }
      o.command = it->command;
      continue;
    }
    o.operands.push_back(arg);
  }

  if (o.command == Command::kNone) {
    result.error = "no command given";
    return result;
  }
  if (o.command == Command::kHelp) return result;
  for (const auto& [rule, value] : given) {
    const bool allowed = rule->commands.empty() ? UsesProbe(o.command)
                                                : std::find(rule->commands.begin(), rule->commands.end(),
                                                            o.command) != rule->commands.end();
    if (!allowed) {
      result.error = std::string(rule->name) + " does not apply to " + CommandWordOf(o.command);
      return result;
    }
    if (std::string error = rule->apply(o, value); !error.empty()) {
      result.error = error;
      return result;
    }
  }

  const size_t maxOperands = o.command == Command::kUpdate || o.command == Command::kInfo ||
                                     o.command == Command::kBackup ||
                                     (o.command == Command::kPorts && o.mapPort)
                                 ? 1
                                 : 0;
  if (o.operands.size() > maxOperands) {
    result.error = "unexpected argument \"" + o.operands[maxOperands] + "\"";
  } else if (o.command == Command::kInfo && o.operands.empty()) {
    result.error = "info needs a FILE";
  } else if (o.command == Command::kBackup && o.operands.empty()) {
    result.error = "backup needs a FILE";
  } else if (o.show && (o.ip || o.mask || o.gateway || o.host || o.config)) {
    result.error = "setup --show only reads the record; it takes no values to write";
  } else if (o.dryRun && o.backup) {
    result.error = "--dry-run writes nothing, so there is nothing to --backup before";
  } else if (o.mapPort && o.operands.empty()) {
    result.error = "--map needs the DEVICE: ports --map COMn DEVICE";
  } else if (o.mapPort && o.unmapPort) {
    result.error = "--map and --unmap go one at a time";
  } else if (o.dryRun && o.verify) {
    result.error = "--dry-run writes nothing, so there is nothing to --verify";
  }
  return result;
}

}  // namespace tarnlink::cli
