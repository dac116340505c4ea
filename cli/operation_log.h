#pragma once
// What one command did, for --json and --log. Each command fills in the fields its text output
// shows and what it learned about the probe; RunCli adds the command, the result code, the exit
// status and the duration, prints the object (--json) and appends the log line (--log).
#include <cstdint>
#include <optional>
#include <string>

#include "cli/json_output.h"
#include "ops/probe_ops.h"
#include "platform/append_file.h"

namespace tarnlink::cli {

struct CommandReport {
  Json fields = Json::Object();  // what the text output shows, under the names of its labels
  int code = 0;                  // the failing operation's result code (0 when all passed)
  // The probe, for the log.
  std::string port;                      // "COM3", "/dev/ttyUSB0" or "NETWORK 10.1.2.3"
  std::optional<ProbeIdentity> before;   // as Connect found it
  std::optional<uint16_t> versionAfter;  // the loaded firmware once the command is done
  std::string file;                      // update: the firmware file
  std::optional<uint16_t> fileVersion;
  std::string resultText;  // the command's result text; empty: the last status text stands for it
  // Why the command could not do what it was asked when no result code says it (a command line
  // that cannot be run, a file that cannot be written); empty otherwise.
  std::string error;
};

// One command's JSON object: its fields, then command, status, result, exitStatus, durationMs,
// and error when the report has one. result is the failing operation's code, 0 only for a command
// that did what it was asked, and null for a failure that no result code describes.
Json CommandObject(const std::string& command, const CommandReport& report, int exitStatus,
                   uint64_t durationMs, const std::string& statusText);

// The log line of one probe operation (no line end): time (UTC, ISO 8601 to the millisecond),
// operation, port, serialNumber, mac, loaderVersion, versionBefore, versionAfter, file,
// fileVersion, result, resultText, exitStatus, durationMs; null for what is not known.
Json LogRecord(const std::string& command, const CommandReport& report, int exitStatus, uint64_t durationMs,
               const std::string& statusText, int64_t unixMs);

// A log file open for appending. Opened before the probe is touched, so a rig whose record
// cannot be kept finds out before anything happens; each line goes out in one append, so that
// tools running side by side on one log never mix their lines.
class OperationLog {
 public:
  // An empty text on success, else why the file cannot be opened.
  std::string Open(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  // Appends the line and its line end; false when it could not be written whole.
  bool Append(const std::string& line);

 private:
  AppendFile file_;
};

}  // namespace tarnlink::cli
