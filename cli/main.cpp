// tarnlink-cli: the probe's setup and update operations for scripts and production lines.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tarnlink::cli::CliIo io{std::cout, std::cerr, std::cin, isatty(STDERR_FILENO) != 0};
  const int status = tarnlink::cli::RunCli(args, io);
  std::cout.flush();
  return status;
}
