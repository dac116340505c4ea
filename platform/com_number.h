#pragma once
// The COM number in a port name, shared by every system's port names: the same names are taken
// everywhere, so a ChannelSpec means one port on each system.
#include <string_view>

namespace tarnlink {

// The number of "COMn" or "\\.\COMn"; 0 when the name holds none.
inline unsigned ComNumber(std::string_view name) {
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

}  // namespace tarnlink
