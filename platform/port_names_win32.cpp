#include "platform/port_names.h"

#include <string>

namespace tarnlink {
namespace {

// The COM number of "COMn" or "\\.\COMn"; 0 when the name holds none. The same names as on
// other systems are taken, so a ChannelSpec means one port everywhere.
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

// Windows has COM ports of its own: there is no device map.
std::filesystem::path PortMapDirectory() { return {}; }

// COMn is the device \\.\COMn; the \\.\ form is needed from COM10 on and works for every number.
std::filesystem::path ResolvePortName(std::string_view name) {
  const unsigned number = ComNumber(name);
  if (number == 0) return {};
  return std::filesystem::path(L"\\\\.\\COM" + std::to_wstring(number));
}

}  // namespace tarnlink
