/*
 * Opens a raw pty pair, links a COM name in the device map to the slave, and serves the probe's
 * side through the master. Write and Read work on the master descriptor. SlaveSpeedBps reads the
 * line settings through the master to learn the speed the tool chose.
 */
#include "testkit/pty_pair.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "platform/port_names.h"

namespace tarnlink::testing {
namespace {

// Speeds outside this table map to 0, the same value SlaveSpeedBps returns when tcgetattr fails.
uint32_t SpeedBps(speed_t code) {
  switch (code) {
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    case B460800:
      return 460800;
    case B921600:
      return 921600;
    default:
      return 0;
  }
}

}  // namespace

PtyPair::PtyPair() {
  char name[128] = {};
  termios raw{};
  cfmakeraw(&raw);
  // Raw settings pass bytes through unchanged, with no echo or line editing. On failure both
  // handles become -1, so ok() is false and the destructor closes nothing.
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  slavePath_ = name;
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

std::string PtyPair::MapAsCom(int number) {
  const std::string com = "COM" + std::to_string(number);
  std::filesystem::create_directories(PortMapDirectory());
  // A stale link of the same name is removed first, because create_symlink throws when the target
  // exists.
  std::filesystem::remove(PortMapDirectory() / com);
  std::filesystem::create_symlink(slavePath_, PortMapDirectory() / com);
  return com;
}

void PtyPair::Write(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    // A failed or zero-byte write ends the call silently and drops the rest of the bytes.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

Bytes PtyPair::Read(size_t maxBytes, int timeoutMs) {
  Bytes bytes;
  uint8_t buffer[4096];
  while (bytes.size() < maxBytes) {
    pollfd p{master_, POLLIN, 0};
    // Each poll waits the full timeoutMs again, so Read returns only after that much silence,
    // after an error, or at maxBytes.
    if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) break;
    // Limiting the read keeps the result at most maxBytes long.
    const ssize_t n = read(master_, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

uint32_t PtyPair::SlaveSpeedBps() const {
  termios tio{};
  // The output speed is what gets reported.
  if (tcgetattr(master_, &tio) != 0) return 0;
  return SpeedBps(cfgetospeed(&tio));
}

}  // namespace tarnlink::testing
