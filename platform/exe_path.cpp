#include "platform/exe_path.h"

#include <system_error>

namespace tarnlink {
namespace {
std::filesystem::path g_override;
}

std::filesystem::path ExecutablePath() {
  if (!g_override.empty()) return g_override;
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : path;
}

void SetExecutablePathForTesting(const std::filesystem::path& path) { g_override = path; }

}  // namespace tarnlink
