#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/device_access.h"

namespace tarnlink {

// The permission bits and the group say it without touching the line.
std::string SerialDeviceAccessError(const std::filesystem::path& device) {
  if (access(device.c_str(), R_OK | W_OK) == 0) return {};
  return std::strerror(errno);
}

}  // namespace tarnlink
