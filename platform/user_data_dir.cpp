#include "platform/user_data_dir.h"

#include "platform/path_text.h"

namespace tarnlink {

// Builds the per-user firmware folder path from given environment values; an empty path means no
// folder can be told.
std::filesystem::path XdgFirmwareDirectory(std::string_view xdgDataHome, std::string_view home) {
  const std::filesystem::path dataHome = PathFromUtf8(xdgDataHome);
  if (!xdgDataHome.empty() && dataHome.is_absolute()) return dataHome / "tarnlink" / "firmware";
  const std::filesystem::path homePath = PathFromUtf8(home);
  // With no usable XDG_DATA_HOME, HOME decides; an empty result means no folder.
  if (home.empty() || !homePath.is_absolute()) return {};
  return homePath / ".local" / "share" / "tarnlink" / "firmware";
}

std::filesystem::path LocalAppDataFirmwareDirectory(const std::filesystem::path& localAppData) {
  if (localAppData.empty() || !localAppData.is_absolute()) return {};
  return localAppData / "Tarnlink" / "Firmware";
}

}  // namespace tarnlink
