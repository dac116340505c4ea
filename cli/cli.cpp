#include "cli/cli.h"

#include <ostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/frame_trace.h"
#include "cli/options.h"
#include "cli/progress_line.h"

namespace tarnlink::cli {

std::string HelpText() {
  return R"(Usage: tarnlink-cli [OPTIONS] COMMAND [ARGS]

Sets up and updates the TARNIX debug probe through its boot loader, over a serial port or UDP.

Commands:
  identify          loader version, loaded and newest firmware versions, serial number, MAC address
  erase             erase the whole flash, check the boot and loader sectors, print the CRC
                    (asks first unless --yes)
  update [FILE]     program FILE, or the newest KV7LNKFW.ddd beside the tool; the file is checked
                    completely before anything is erased; skips programming when the probe already
                    holds the file's version (unless --force)
  setup             write the probe's network setup record and read it back
                    (--show: read the record and print its fields; write nothing)
  backup FILE       save the probe's marked firmware image (or with --all its whole firmware
                    region) as an S-record file that update FILE programs back
  start             leave the loader and start the firmware
  info FILE         offline: records, blocks, data size, image header and its check, version
  ports             where COM1 to COM19 lead, and serial devices no COM name reaches

Channel (absent options come from the settings the dialog stored; they are never written):
  --port NETWORK|COMn   the probe's port: NETWORK (UDP port 2001) or COM1 to COM19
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
  setup:   --ip A --mask M --gateway G --host H --config NAME
           absent values come from the stored settings; a malformed address, or a name longer
           than 79 characters, is refused before anything is sent
  setup:   --show                print the probe's setup record; says when it is erased or malformed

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
  tarnlink-cli erase --yes && tarnlink-cli update KV7LNKFW.123 --verify && tarnlink-cli start
  tarnlink-cli setup --ip 10.1.2.50 --mask 255.255.255.0 --gateway 10.1.2.1 --host 10.1.2.9 --config probe.cfg
)";
}

int RunCli(const std::vector<std::string>& args, CliIo& io) {
  const ParseResult parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) {
    io.err << "tarnlink-cli: " << parsed.error << "\nTry 'tarnlink-cli --help'.\n";
    return kExitUsage;
  }
  const Options& options = parsed.options;
  switch (options.command) {
    case Command::kHelp:
      io.out << HelpText();
      return kExitOk;
    case Command::kVersion:
      io.out << "tarnlink-cli " << TARNLINK_VERSION << '\n';
      return kExitOk;
    default:
      break;
  }

  // Trace lines and a redrawn bar would overwrite each other; with --trace progress is plain.
  ProgressLine status(io.err, io.errIsTerminal && !options.trace);
  FrameTrace trace(io.err);
  ScopedTrace scopedTrace(options.trace ? &trace : nullptr);
  CommandContext context{options, io, status};
  switch (options.command) {
    case Command::kIdentify: return RunIdentify(context);
    case Command::kErase: return RunErase(context);
    case Command::kUpdate: return RunUpdate(context);
    case Command::kSetup: return RunSetup(context);
    case Command::kStart: return RunStart(context);
    case Command::kInfo: return RunInfo(context);
    case Command::kPorts: return RunPorts(context);
    case Command::kBackup: return RunBackup(context);
    default: return kExitUsage;
  }
}

}  // namespace tarnlink::cli
