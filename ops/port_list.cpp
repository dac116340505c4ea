#include "ops/port_list.h"

#include "platform/com_port_listing.h"

namespace tarnlink {
namespace {

// What stands beside a COM name: the device it leads to, when it is there and may be a port.
std::string DeviceText(const ComPortListing& listing, const ComPortFacts& port) {
  if (port.state == DeviceNodeState::kMissing || port.noPortBehind) return {};
  if (const SerialDevice* device = listing.DeviceOf(port)) {
    const std::string description = device->Description();
    return description.empty() ? device->path.string() : description;
  }
  // A device the kernel shows no facts of, such as a pseudo terminal the device map leads to.
  return port.device.string();
}

}  // namespace

std::vector<std::string> PortListTexts(const DeviceRoots& roots) {
  const ComPortListing listing = ReadComPortListing(roots);
  std::vector<std::string> texts{"NETWORK"};
  for (const ComPortFacts& port : listing.comPorts) {
    const std::string device = DeviceText(listing, port);
    texts.push_back(device.empty() ? port.name : port.name + "  " + device);
  }
  return texts;
}

}  // namespace tarnlink
