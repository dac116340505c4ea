#pragma once
// COM port names on a machine without COM ports.
//
// Probes are addressed as COM1 ... COM19, as the dialog lists them. A per-user device map turns a
// name into a device: the symbolic link $XDG_CONFIG_HOME/Korvane/Tarnlink/ports/COMn (default
// ~/.config/...) pointing at, say, /dev/ttyUSB0. Without a link, COMn is /dev/ttyS{n-1}.
// A name beginning with a backslash (\\.\COM12) resolves by its COM part, and a device path
// (/dev/ttyUSB0) is taken as it is. Windows has COM ports
// of its own: there COMn is the device \\.\COMn and there is no device map.
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnlink {

// The folder that holds the COMn links.
std::filesystem::path PortMapDirectory();

// The device path for a port name; empty when the name is neither a COM name nor a device path.
std::filesystem::path ResolvePortName(std::string_view name);

}  // namespace tarnlink
