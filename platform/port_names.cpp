#include "platform/port_names.h"

#include <cstdlib>

namespace tarnlink {
namespace {

// The COM number of "COMn" or "\\.\COMn"; 0 when the name holds none.
unsigned ComNumber(std::string_view name) {
  if (!name.empty() && name.front() == '\\') {
    const auto pos = name.rfind('\\');
    name.remove_prefix(pos + 1);
  }
  if (name.size() < 4 || name.substr(0, 3) != "COM") return 0;
  unsigned number = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9' || number > 9999) return 0;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number;
}

}  // namespace

std::filesystem::path PortMapDirectory() {
  std::filesystem::path base;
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
    if (!ec) return target.is_absolute() ? target : link.parent_path() / target;
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace tarnlink
