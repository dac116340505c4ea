// The flash image file on a POSIX system: read whole, and saved through a temporary file that is
// flushed to disk before it is renamed over the image, the folder's entry flushed after it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sim/flash_model.h"

namespace tarnlink::sim {
namespace {

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FlashModel::LoadResult FlashModel::Load(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return LoadResult::kMissing;
    *error = Reason("cannot open", path);
    return LoadResult::kFailed;
  }
  std::vector<uint8_t> image(kFlashBytes + 1);
  size_t got = 0;
  while (got < image.size()) {
    const ssize_t n = ::read(fd, image.data() + got, image.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason("cannot read", path);
      ::close(fd);
      return LoadResult::kFailed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != kFlashBytes) {
    // Never taken as a flash image, and never overwritten: it may be someone's other file.
    *error = path + " is not a flash image: it must hold exactly " + std::to_string(kFlashBytes) + " bytes";
    return LoadResult::kFailed;
  }
  image.resize(kFlashBytes);
  bytes_ = std::move(image);
  return LoadResult::kLoaded;
}

bool FlashModel::SaveAtomically(const std::string& path, std::string* error) const {
  const std::string temp = path + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = Reason("cannot create", temp);
    return false;
  }
  const bool written = WriteAll(fd, bytes_.data(), bytes_.size()) && ::fsync(fd) == 0;
  if (!written) *error = Reason("cannot write", temp);
  if (::close(fd) != 0 && written) {
    *error = Reason("cannot write", temp);
    ::unlink(temp.c_str());
    return false;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    *error = Reason("cannot rename onto", path);
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself becomes durable with the folder's entry.
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace tarnlink::sim
