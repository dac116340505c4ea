#include <system_error>

#include "platform/com_ports.h"
#include "platform/port_names.h"

namespace tarnlink {

std::vector<std::string> PresentComPorts() {
  // COM255 is the highest number that a ChannelSpec names on any system.
  constexpr unsigned kHighestComNumber = 255;
  std::vector<std::string> names;
  for (unsigned number = 1; number <= kHighestComNumber; ++number) {
    std::string name = "COM" + std::to_string(number);
    std::error_code ec;
    if (std::filesystem::exists(ResolvePortName(name), ec)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace tarnlink
