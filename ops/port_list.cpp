#include "ops/port_list.h"

#include "platform/port_names.h"

namespace tarnlink {

std::vector<std::string> PortListTexts(const DeviceRoots& roots) {
  constexpr int kComPorts = 19;
  const std::vector<SerialDevice> devices = ListSerialDevices(roots);
  std::vector<std::string> texts{"NETWORK"};
  for (int n = 1; n <= kComPorts; ++n) {
    std::string text = "COM" + std::to_string(n);
    if (const SerialDevice* device = FindSerialDevice(devices, ResolvePortName(text), roots)) {
      const std::string description = device->Description();
      text += "  " + (description.empty() ? device->path.string() : description);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace tarnlink
