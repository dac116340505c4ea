/*
 * The POSIX console helpers: isatty for standard error, localtime_r for calendar time, and argv as
 * it is.
 */
#include <unistd.h>

#include "platform/console.h"

namespace tarnlink {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::tm LocalTime(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return std::tm{};
  return local;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // With no program name there is nothing to skip, and argv + 1 would pass argv + argc.
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace tarnlink
