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

}  // namespace tarnlink
