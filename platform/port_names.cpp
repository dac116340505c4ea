/*
 * Turns a COM port name into a device path on a system without COM ports: the per-user link folder
 * is checked first, and /dev/ttyS{n-1} is the fallback.
 */
#include "platform/port_names.h"

#include <cstdlib>

#include "platform/com_number.h"

namespace tarnlink {

std::filesystem::path PortMapDirectory() {
  std::filesystem::path base;
  // An empty variable counts as unset; with no HOME either, the folder is relative to the working
  // directory.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = ".config";
  }
  return base / "Korvane" / "Tarnlink" / "ports";
}

std::filesystem::path ResolvePortName(std::string_view name) {
  // A device path (/dev/ttyUSB0, /dev/serial/by-id/...) names its device itself.
  if (!name.empty() && name.front() == '/') return std::filesystem::path(name);
  const unsigned number = ComNumber(name);
  if (number == 0) return {};
  const auto link = PortMapDirectory() / ("COM" + std::to_string(number));
  std::error_code ec;
  if (std::filesystem::is_symlink(link, ec)) {
    auto target = std::filesystem::read_symlink(link, ec);
    // A relative link target is read from the link's folder; a failed read falls through to the
    // ttyS default.
    if (!ec) return target.is_absolute() ? target : link.parent_path() / target;
  }
  // Number is at least 1 here, so COM1 gives /dev/ttyS0 and COM4 gives /dev/ttyS3.
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace tarnlink
