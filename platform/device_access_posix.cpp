#include <fcntl.h>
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

bool IsTerminalDevice(const std::filesystem::path& device) {
  // Non-blocking: a modem line without carrier would otherwise hold the open.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = isatty(fd) == 1;
  close(fd);
  return terminal;
}

}  // namespace tarnlink
