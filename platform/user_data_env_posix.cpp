// The per-user firmware folder on Linux, from XDG_DATA_HOME and HOME.
#include <cstdlib>

#include "platform/user_data_dir.h"

namespace tarnlink {
namespace {

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::filesystem::path UserFirmwareDirectory() {
  return XdgFirmwareDirectory(Variable("XDG_DATA_HOME"), Variable("HOME"));
}

}  // namespace tarnlink
