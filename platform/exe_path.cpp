/*
 * Reads the executable's path from the /proc/self/exe link; empty when that link cannot be read.
 */
#include "platform/exe_path.h"

#include <system_error>

namespace tarnlink {
std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : path;
}

}  // namespace tarnlink
