#pragma once
// What the machine has behind each of the names COM1 to COM19, read in one place for every front
// end that lists them: the dialog's Port list and tarnlink-cli's port listing show the same facts.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_devices.h"

namespace tarnlink {

// The COM names that the dialog's Port list and --port reach.
inline constexpr int kListedComPorts = 19;

enum class DeviceNodeState {
  kMissing,          // nothing there: an adapter not plugged in, a map entry left behind
  kPresent,          // there, and this user may read and write it
  kPresentNoAccess,  // there, but this user may not open it (not in the dialout group)
};

struct ComPortFacts {
  std::string name;              // "COM3"
  std::filesystem::path device;  // where the name leads (platform/port_names.h): /dev/ttyUSB0, /dev/pts/2
  DeviceNodeState state = DeviceNodeState::kMissing;
  bool mapped = false;  // the per-user device map names it
  // The serial device of the listing that the name reaches, when the kernel shows one there.
  std::optional<size_t> serialDevice;
  // The kernel has a terminal of the node's name but no serial port behind it, as for a ttyS name
  // of the 8250 driver without a UART: the node opens, yet no probe can be on its far end.
  bool noPortBehind = false;
};

struct ComPortListing {
  std::vector<SerialDevice> devices;   // every serial device present (ListSerialDevices)
  std::vector<ComPortFacts> comPorts;  // COM1 to COM19, in their order

  const SerialDevice* DeviceOf(const ComPortFacts& port) const {
    return port.serialDevice ? &devices.at(*port.serialDevice) : nullptr;
  }
};

// The serial devices under roots (DeviceRoots{} for the machine's own) and where each COM name
// leads among them. On Windows, which names its ports itself, a COM name is present when the
// system announces it, and there are neither device facts nor a device map.
ComPortListing ReadComPortListing(const DeviceRoots& roots = {});

#ifndef _WIN32
// Whether the node that `device` leads to (read inside roots) is there and may be opened.
DeviceNodeState DeviceNodeStateOf(const std::filesystem::path& device, const DeviceRoots& roots = {});
#endif

}  // namespace tarnlink
