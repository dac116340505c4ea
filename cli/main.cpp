// tarnlink-cli: the probe's setup and update operations for scripts and production lines.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/last_resort.h"
#include "firmware/fw_files.h"
#include "ops/system_probe.h"
#include "platform/console.h"
#include "platform/user_data_dir.h"

int main(int argc, char** argv) {
  const int status = tarnlink::cli::RunGuarded(
      [&] {
        std::vector<std::string> args = tarnlink::CommandLineArguments(argc, argv);
        tarnlink::cli::CliIo io{std::cout, std::cerr, std::cin, tarnlink::StandardErrorIsTerminal()};
        // The one link, loader and firmware reader of this run, on the machine's ports and socket;
        // firmware files beside the tool and in the per-user folder.
        tarnlink::SystemProbe probe(tarnlink::FwToolDirectory(), tarnlink::UserFirmwareDirectory());
        return tarnlink::cli::RunCli(args, io, probe.Context());
      },
      std::cerr);
  std::cout.flush();
  return status;
}
