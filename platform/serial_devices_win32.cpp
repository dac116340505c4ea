// Windows names its serial ports itself (platform/com_ports.h); there is no device tree to read.
#include "platform/serial_devices.h"

namespace tarnlink {

std::string SerialDevice::Description() const {
  if (product.empty()) return serialNumber.empty() ? std::string() : "(" + serialNumber + ")";
  return serialNumber.empty() ? product : product + " (" + serialNumber + ")";
}

std::vector<SerialDevice> ListSerialDevices(const DeviceRoots&) { return {}; }

const SerialDevice* FindSerialDevice(const std::vector<SerialDevice>&, const std::filesystem::path&,
                                     const DeviceRoots&) {
  return nullptr;
}

std::filesystem::path DeviceNodeIn(const std::filesystem::path& path, const DeviceRoots&) { return path; }

std::optional<long> SerialDeviceHolder(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tarnlink
