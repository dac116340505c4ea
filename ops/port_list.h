#pragma once
// The Port list's entries as the operator reads them: beside each COM name, the device it leads
// to when that device is present, by its description when it has one ("COM3  FT232R USB UART
// (A12345)", "COM1  /dev/ttyS0", "COM7  /dev/pts/2"); a COM name whose device is absent, or whose
// node the kernel shows no serial port behind, stands alone. The facts are those tarnlink-cli
// ports prints (platform/com_port_listing.h). The entries keep their places, so the stored port
// index means what it always meant.
#include <string>
#include <vector>

#include "platform/serial_devices.h"

namespace tarnlink {

// "NETWORK", then the texts of COM1 to COM19, from the devices under roots (DeviceRoots{} for the
// machine's own). The dialog is handed the roots it lists, so that its tests see the same devices
// on every machine.
std::vector<std::string> PortListTexts(const DeviceRoots& roots);

}  // namespace tarnlink
