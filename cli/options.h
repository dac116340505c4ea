#pragma once
// The command line of tarnlink-cli, parsed into one plain value. Parsing checks the form of every
// value (port names, speeds, addresses), so that a malformed invocation is refused before any
// channel is opened.
#include <optional>
#include <string>
#include <vector>

namespace tarnlink::cli {

enum class Command {
  kNone,
  kHelp,
  kVersion,
  kIdentify,
  kErase,
  kUpdate,
  kSetup,
  kStart,
  kInfo,
  kPorts,
  kBackup
};

struct Options {
  Command command = Command::kNone;
  std::vector<std::string> operands;  // after the command word: the FILE of update, info and backup

  // Channel; absent values come from the dialog's stored settings.
  std::optional<int> portNumber;          // 0 = NETWORK, 1 to 19 = COM1 to COM19
  std::optional<std::string> portDevice;  // --port /dev/...: a serial device by its path
  std::optional<int> speedIndex;          // index into the speed table
  std::optional<std::string> address;     // the probe's network address
  int attempts = 10;                      // connection attempts, as the dialog's Connect makes
  bool trace = false;

  bool yes = false;                   // erase: do not ask
  bool verify = false;                // update: read the image back and compare
  bool dryRun = false;                // update: check file and probe, write nothing
  bool force = false;                 // update: program even when the probe holds this version
  std::optional<std::string> backup;  // update: save the probe's image to this file before erasing
  bool all = false;                   // backup: the whole firmware region, not only the marked image
  bool show = false;                  // setup: read the setup record and print it; write nothing

  bool json = false;                   // one JSON object per command on standard output
  std::optional<std::string> logFile;  // append one JSON line per probe operation

  // ports: --map COMn DEVICE, --unmap COMn
  std::optional<int> mapPort;
  std::optional<int> unmapPort;

  // setup: the five values of the setup record; absent values come from the stored settings.
  std::optional<std::string> ip, mask, gateway, host, config;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is well formed
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

// "NETWORK" gives 0, "COM1" to "COM19" give 1 to 19 (any letter case); nullopt otherwise.
std::optional<int> ParsePortName(const std::string& text);

// Whether text is an IPv4 address of four decimal numbers 0 to 255, each one to three digits.
bool IsStrictDottedQuad(const std::string& text);

// An address the operator gave (or stored) that the tool could misread: one of only digits and
// dots that is not four numbers 0 to 255 (the resolver would take "1.2.3" as 1.2.0.3 and "10" as
// 0.0.0.10 and contact a probe nobody named). Empty when the address may be used; a host name
// passes and is resolved.
std::string AddressProblem(const std::string& address);

// Longest configuration file name that the setup record holds, in bytes.
inline constexpr size_t kMaxConfigFileChars = 79;

}  // namespace tarnlink::cli
