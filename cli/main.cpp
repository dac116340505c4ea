// tarnlink-cli: the probe's setup and update operations for scripts and production lines.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = tarnlink::CommandLineArguments(argc, argv);
  tarnlink::cli::CliIo io{std::cout, std::cerr, std::cin, tarnlink::StandardErrorIsTerminal()};
  const int status = tarnlink::cli::RunCli(args, io);
  std::cout.flush();
  return status;
}
