/*
 * Implements AppendFile over a POSIX descriptor. O_APPEND makes the kernel place each write at the
 * file's end.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/append_file.h"

namespace tarnlink {

AppendFile::~AppendFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

std::string AppendFile::Open(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of started programs. Mode 0644 applies only when the file
  // is created.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return path + ": " + std::strerror(errno);
  handle_ = fd;
  return {};
}

bool AppendFile::IsOpen() const { return handle_ >= 0; }

bool AppendFile::Append(std::string_view bytes) {
  if (handle_ < 0) return false;
  ssize_t written;
  do {
    written = write(static_cast<int>(handle_), bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(bytes.size());
}

}  // namespace tarnlink
