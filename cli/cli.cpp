/*
 * Runs one tarnlink-cli command line and returns its exit status. RunCli parses the arguments,
 * answers help and version itself, and passes every other command to RunParsed. RunParsed sets up
 * the progress output, the optional frame trace and the optional operation log, then calls the
 * command's table entry with a CommandContext. With --json the command's text results are captured
 * in a string stream, and one JSON object built from the CommandReport the command filled in is
 * printed in their place. A command line that cannot be parsed also yields that object, as long as
 * --json appears before any "--".
 */
#include "cli/cli.h"

#include <chrono>
#include <ostream>
#include <sstream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/frame_trace.h"
#include "cli/options.h"
#include "cli/progress_line.h"

namespace tarnlink::cli {

// The command list comes from CommandsHelp(), between two fixed raw-string parts that hold the
// option, output and exit status sections.
std::string HelpText() {
  return R"(Usage: tarnlink-cli [OPTIONS] COMMAND [ARGS]

Sets up and updates the TARNIX debug probe through its boot loader, over a serial port or UDP.

)" + CommandsHelp() +
         R"(
Channel (absent options come from the settings the dialog stored; they are never written):
  --port NETWORK|COMn|DEVICE
                        the probe's port: NETWORK (UDP port 2001), COM1 to COM19, or a serial
                        device by its path (/dev/ttyUSB0, /dev/serial/by-id/...)
  --speed N             serial line speed: 9600, 19200, 38400, 57600 or 115200
  --address A           the probe's IPv4 address or host name on the network
  --attempts N          connection attempts, 1 to 10 (default 10, as the dialog's Connect)
  --trace               print every link frame sent (>) and received (<), time-stamped, in hex,
                        on standard error
  Only the address given (option or stored setting) is tried: unlike the dialog, tarnlink-cli never
  turns to the loader's fallback address on its own, and it does not take a stored address that is
  the fallback address; pass it with --address to use it.

Command options:
  erase:   --yes                 do not ask
  update:  --verify              read the whole image back and compare it with the file before
                                 marking it valid; an image that differs stays unmarked
           --dry-run             check the file and the probe; write nothing
           --force               program even when the probe holds the file's version
           --backup FILE         save the probe's image to FILE before anything is erased
  backup:  --all                 the whole firmware region 0x100000 to 0x1FFFFF
  ports:   --map COMn DEVICE     point COMn at DEVICE in the device map (by its stable
                                 /dev/serial/by-id name when it has one)
           --unmap COMn          remove COMn from the device map
  setup:   --ip A --mask M --gateway G --host H --config NAME
           absent values come from the stored settings; a malformed address, or a name longer
           than 79 bytes, is refused before anything is sent
  setup:   --show                print the probe's setup record; says when it is erased or malformed

Output for rigs:
  --json        print one JSON object per command on standard output in place of the text
                results: the fields the text shows, command, status, result (the result code),
                exitStatus and durationMs
  --log FILE    append one JSON line per probe operation to FILE: time, operation, port,
                serialNumber, mac, loaderVersion, versionBefore, versionAfter, file, fileVersion,
                result, resultText, exitStatus, durationMs. FILE is opened before the probe is
                touched (exit 2 if it cannot be); a record that cannot be written turns success
                into exit 1

  -h, --help    this text        --version    the tool's version

Results go to standard output; status texts, progress and errors to standard error. Progress is
one redrawn bar on a terminal and one line per ten percent otherwise.

Exit status:
  0  success
  1  operation failed: the probe answered, but erasing, programming, verifying or writing failed
  2  bad invocation: unknown command or option, malformed value, no probe address
  3  no probe: the channel cannot be opened or the loader gives no identity
  4  invalid firmware file: missing, unreadable, bad record, too short, or its header fails
  5  erase not confirmed: nothing was erased

Examples:
  tarnlink-cli identify --port NETWORK --address 10.1.2.3
  tarnlink-cli update --port COM3 --speed 115200 --verify
  tarnlink-cli update --port /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0 --json --log rig.jsonl
  tarnlink-cli ports --map COM3 /dev/ttyUSB0
  tarnlink-cli erase --yes && tarnlink-cli update KV7LNKFW.123 --verify && tarnlink-cli start
  tarnlink-cli setup --ip 10.1.2.50 --mask 255.255.255.0 --gateway 10.1.2.1 --host 10.1.2.9 --config probe.cfg
)";
}

namespace {

// A rig reading --json output gets one object even for a command line it could not run.
bool AsksForJson(const std::vector<std::string>& args) {
  // The raw arguments are scanned here because parsing failed and its options cannot be relied on.
  // An argument after "--" is an operand, so {"update", "--", "--json"} returns false.
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--json") return true;
  }
  return false;
}

// The refusal of a command line that cannot be run: on standard error, and with --json as the
// one object a rig reads.
int Refuse(CliIo& io, const std::vector<std::string>& args, Command command, const std::string& error) {
  // The message always goes to standard error; with --json the object is printed as well.
  io.err << "tarnlink-cli: " << error << "\nTry 'tarnlink-cli --help'.\n";
  if (AsksForJson(args)) {
    CommandReport report;
    report.error = error;
    // The object holds no duration and no status text because nothing ran. Its command word is
    // whatever the parser had reached before the error.
    io.out << CommandObject(CommandWordOf(command), report, kExitUsage, 0, {}).Dump() << '\n' << std::flush;
  }
  return kExitUsage;
}

// steady_clock cannot jump with system clock changes, so the duration never goes negative. The
// count is truncated to whole milliseconds.
uint64_t MsSince(std::chrono::steady_clock::time_point started) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
          .count());
}

// Appends the command's log line; turns success into a failure, which the JSON object then
// reports, when it cannot be written.
int AppendLog(OperationLog& log, const Options& options, const Json& record, const std::string& word,
              int exitStatus, CommandReport& report, std::ostream& err) {
  // When the append succeeds, the command's own status passes through unchanged.
  if (log.Append(record.Dump())) return exitStatus;
  const std::string why = "the record of this " + word + " could not be written to " + *options.logFile;
  err << "tarnlink-cli: --log: " << why << ".\n";
  // A command that already failed keeps its own status and error. Only a success is turned into
  // kExitFailed, and the reason goes into report.error so the JSON object printed afterwards shows
  // it.
  if (exitStatus != kExitOk) return exitStatus;
  report.error = "--log: " + why;
  return kExitFailed;
}

int RunParsed(const Options& options, const CommandEntry& entry, CliIo& io, ProbeContext& probe) {
  // Trace lines and a redrawn bar would overwrite each other; with --trace progress is plain.
  ProgressLine status(io.err, io.errIsTerminal && !options.trace);
  FrameTrace trace(io.err);
  // The link gets the trace only with --trace and a null pointer otherwise, for as long as
  // RunParsed runs.
  ScopedTrace scopedTrace(probe.link, options.trace ? &trace : nullptr);
  CommandReport report;
  OperationLog log;
  // The log is opened before the command runs, so a probe operation never starts when it could not
  // be recorded. Commands that do not talk to the probe never open it.
  if (options.logFile && entry.talksToProbe) {
    if (const std::string error = log.Open(*options.logFile); !error.empty()) {
      io.err << "tarnlink-cli: --log: " << error
             << "\n  Nothing was done: the operation could not be recorded.\n";
      report.error = "--log: " + error;
      if (options.json)
        io.out << CommandObject(entry.word, report, kExitUsage, 0, {}).Dump() << '\n' << std::flush;
      // This exits 2 even though the command line parsed, because the operation is refused before
      // the probe is touched.
      return kExitUsage;
    }
  }

  // With --json the text results give way to the object; everything else stays as it is.
  std::ostringstream textResults;
  // Only the results stream is swapped. Standard error, input and the directories pass through, so
  // status texts, progress and the erase question behave the same with or without --json.
  CliIo commandIo{options.json ? textResults : io.out,
                  io.err,
                  io.in,
                  io.errIsTerminal,
                  io.deviceDirectory,
                  io.sysfsDirectory};
  CommandContext context{options, commandIo, status, report, probe};
  // Timing brackets only entry.run. Writing the log and the JSON object is not counted in
  // durationMs.
  const auto started = std::chrono::steady_clock::now();
  int exitStatus = entry.run(context);
  const uint64_t durationMs = MsSince(started);
  // The progress output is ended before the log record and the JSON object read status.LastText().
  status.Finish();

  if (log.IsOpen()) {
    // The record's time is wall-clock milliseconds since the Unix epoch. It is separate from the
    // steady-clock duration.
    const auto unixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const Json record = LogRecord(entry.word, report, exitStatus, durationMs, status.LastText(), unixMs);
    // The log is appended before the JSON object is printed, so a failed append's changed status
    // and error show in that object.
    exitStatus = AppendLog(log, options, record, entry.word, exitStatus, report, io.err);
  }
  if (options.json)
    io.out << CommandObject(entry.word, report, exitStatus, durationMs, status.LastText()).Dump() << '\n'
           << std::flush;
  return exitStatus;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, CliIo& io, ProbeContext& probe) {
  const ParseResult parsed = ParseCommandLine(args);
  // The refusal names whatever command the parser had recorded before the error.
  if (!parsed.error.empty()) return Refuse(io, args, parsed.options.command, parsed.error);
  const Options& options = parsed.options;
  switch (options.command) {
    case Command::kHelp:
      io.out << HelpText();
      return kExitOk;
    case Command::kVersion:
      io.out << "tarnlink-cli " << TARNLINK_VERSION << '\n';
      return kExitOk;
    default:
      // Every command other than help and version is run through its entry in the command table.
      return RunParsed(options, *EntryOf(options.command), io, probe);
  }
}

}  // namespace tarnlink::cli
