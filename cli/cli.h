#pragma once
// tarnlink-cli as a library: the whole tool behind one call, so that tests can run it in-process
// as well as through the executable.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarnlink {
struct ProbeContext;
}

namespace tarnlink::cli {

struct CliIo {
  std::ostream& out;           // results: identity, CRC, file information, port list
  std::ostream& err;           // status texts, progress, errors and the --trace frames
  std::istream& in;            // the answer to the erase question
  bool errIsTerminal = false;  // progress is one redrawn bar on a terminal, plain lines otherwise
  std::filesystem::path deviceDirectory = "/dev";  // where `ports` looks for serial devices
  std::filesystem::path sysfsDirectory = "/sys";   // where `ports` reads what is known of them
};

// Runs one command line (the arguments after the program name) with the probe reached through
// probe (the link, loader and firmware reader that main built); returns the exit status.
int RunCli(const std::vector<std::string>& args, CliIo& io, ProbeContext& probe);

// The --help text, exit codes included.
std::string HelpText();

}  // namespace tarnlink::cli
