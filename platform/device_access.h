#pragma once
// Whether a serial device can be opened, to explain to the operator why a COM port failed.
#include <filesystem>
#include <string>

namespace tarnlink {

// Why this user cannot open the serial device for reading and writing, in the system's own words
// ("Permission denied", "Access is denied."); empty when it can. On Windows the only way to know
// is to open the port, so this opens it and closes it again at once: ask only while the tool's own
// channel is closed.
std::string SerialDeviceAccessError(const std::filesystem::path& device);

#ifndef _WIN32
// Whether the device is a terminal (a serial line whose speed can be set); false for what opens
// like one but is not (/dev/null, a file, a pipe) and for what cannot be opened. It opens the device
// without making it the controlling terminal and closes it again: ask only while the tool's own
// channel is closed. (On Windows a COM name opens nothing but a serial device.)
bool IsTerminalDevice(const std::filesystem::path& device);
#endif

}  // namespace tarnlink
