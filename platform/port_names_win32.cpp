#include "platform/port_names.h"

#include <string>

#include "platform/com_number.h"

namespace tarnlink {

// Windows has COM ports of its own: there is no device map.
std::filesystem::path PortMapDirectory() { return {}; }

// COMn is the device \\.\COMn; the \\.\ form is needed from COM10 on and works for every number.
std::filesystem::path ResolvePortName(std::string_view name) {
  const unsigned number = ComNumber(name);
  if (number == 0) return {};
  return std::filesystem::path(L"\\\\.\\COM" + std::to_wstring(number));
}

}  // namespace tarnlink
