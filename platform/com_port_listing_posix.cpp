#include <unistd.h>

#include <system_error>

#include "platform/com_port_listing.h"
#include "platform/port_names.h"

namespace tarnlink {
namespace {

namespace fs = std::filesystem;

// A node straight in the device root whose name the kernel lists as a terminal, yet which the
// listing of serial devices left out: a console, or a ttyS name without a UART. A pseudo terminal
// (/dev/pts/N) is no such name: the kernel does not list those, and they are taken as they are.
bool KernelShowsNoPort(const fs::path& node, const DeviceRoots& roots) {
  if (node.parent_path() != roots.dev.lexically_normal()) return false;
  std::error_code ec;
  return fs::exists(fs::symlink_status(roots.sys / "class" / "tty" / node.filename(), ec));
}

}  // namespace

DeviceNodeState DeviceNodeStateOf(const fs::path& device, const DeviceRoots& roots) {
  const fs::path node = DeviceNodeIn(device, roots);
  std::error_code ec;
  if (!fs::exists(node, ec)) return DeviceNodeState::kMissing;
  return access(node.c_str(), R_OK | W_OK) == 0 ? DeviceNodeState::kPresent
                                                : DeviceNodeState::kPresentNoAccess;
}

ComPortListing ReadComPortListing(const DeviceRoots& roots) {
  ComPortListing listing;
  listing.devices = ListSerialDevices(roots);
  const fs::path mapDirectory = PortMapDirectory();
  for (int n = 1; n <= kListedComPorts; ++n) {
    ComPortFacts port;
    port.name = "COM" + std::to_string(n);
    port.device = ResolvePortName(port.name);
    port.state = DeviceNodeStateOf(port.device, roots);
    std::error_code ec;
    port.mapped = fs::is_symlink(mapDirectory / port.name, ec);
    if (const SerialDevice* device = FindSerialDevice(listing.devices, port.device, roots)) {
      port.serialDevice = static_cast<size_t>(device - listing.devices.data());
    } else {
      port.noPortBehind = KernelShowsNoPort(DeviceNodeIn(port.device, roots), roots);
    }
    listing.comPorts.push_back(std::move(port));
  }
  return listing;
}

}  // namespace tarnlink
