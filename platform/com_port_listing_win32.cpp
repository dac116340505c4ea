#include <algorithm>

#include "platform/com_port_listing.h"
#include "platform/com_ports.h"
#include "platform/port_names.h"

namespace tarnlink {

// Windows names its ports itself: a COM name is present when the serial drivers or the object
// manager know it (platform/com_ports.h), which is also what tarnlink-cli ports lists there.
ComPortListing ReadComPortListing(const DeviceRoots&) {
  const std::vector<std::string> present = PresentComPorts();
  ComPortListing listing;
  for (int n = 1; n <= kListedComPorts; ++n) {
    ComPortFacts port;
    port.name = "COM" + std::to_string(n);
    port.device = ResolvePortName(port.name);
    if (std::find(present.begin(), present.end(), port.name) != present.end())
      port.state = DeviceNodeState::kPresent;
    listing.comPorts.push_back(std::move(port));
  }
  return listing;
}

}  // namespace tarnlink
