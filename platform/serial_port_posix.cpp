#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/port_names.h"
#include "platform/serial_port.h"

namespace tarnlink {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadWaitMs = 110;  // one byte's read time-out: 100 ms + 10 ms per byte
constexpr int kWriteWaitPerByteMs = 10;
constexpr int kWriteWaitMs = 100;

// The termios code of a line speed; 0 for a speed the driver interface cannot name. Beyond the
// five of the Speed list, a loader may answer a speed change with any speed it can take, and the
// tool must follow it to whatever the driver accepts.
speed_t SpeedCode(uint32_t speedBps) {
  switch (speedBps) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
#ifdef B230400
    case 230400:
      return B230400;
#endif
#ifdef B460800
    case 460800:
      return B460800;
#endif
#ifdef B500000
    case 500000:
      return B500000;
#endif
#ifdef B576000
    case 576000:
      return B576000;
#endif
#ifdef B921600
    case 921600:
      return B921600;
#endif
#ifdef B1000000
    case 1000000:
      return B1000000;
#endif
#ifdef B1152000
    case 1152000:
      return B1152000;
#endif
#ifdef B1500000
    case 1500000:
      return B1500000;
#endif
#ifdef B2000000
    case 2000000:
      return B2000000;
#endif
    default:
      return 0;
  }
}

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the events until the deadline: the returned events, 0 when the deadline passed,
// -1 on failure.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, MsLeft(deadline));
    if (ready > 0) return p.revents;
    if (ready == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// One open port: the descriptor is the object's from the open until the object goes.
class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(int fd) : fd_(fd) {}
  ~PosixSerialPort() override {
    // The exclusive mark stays on the device while anyone else still holds it open; take it off
    // so the next open (ours or another program's) is not refused.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
  }
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  bool Configure() override {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, B9600) != 0 || cfsetospeed(&tio, B9600) != 0) return false;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
    termios now{};
    if (tcgetattr(fd_, &now) != 0 || cfgetospeed(&now) != B9600 || (now.c_cflag & CSIZE) != CS8 ||
        (now.c_cflag & (PARENB | CRTSCTS | HUPCL)) != 0) {
      return false;
    }
    AskLowLatency();
    return true;
  }

  bool SetSpeed(uint32_t speedBps) override {
    const speed_t code = SpeedCode(speedBps);
    termios tio{};
    if (code == 0 || tcgetattr(fd_, &tio) != 0) return false;
    if (cfsetispeed(&tio, code) != 0 || cfsetospeed(&tio, code) != 0) return false;
    // What was already written leaves at the old speed before the line changes.
    if (tcsetattr(fd_, TCSADRAIN, &tio) != 0) return false;
    // tcsetattr succeeds when any part was taken; read back to see whether the speed was.
    termios now{};
    return tcgetattr(fd_, &now) == 0 && cfgetospeed(&now) == code;
  }

  int ReadByte(uint8_t* byte) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReadWaitMs);
    const int events = WaitFor(fd_, POLLIN, deadline);
    if (events == 0) return 0;
    if (events > 0) {
      const ssize_t n = read(fd_, byte, 1);
      if (n == 1) return 1;
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    }
    // A line that hung up (readable, nothing to read) fails every read at once; the read still
    // takes its time, so the channel's retries until its time-out do not spin.
    std::this_thread::sleep_until(deadline);
    return -1;
  }

  int Write(const uint8_t* bytes, size_t length) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(
                                             kWriteWaitPerByteMs * static_cast<long>(length) + kWriteWaitMs);
    size_t written = 0;
    while (written < length) {
      const ssize_t n = write(fd_, bytes + written, length - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
      const int events = WaitFor(fd_, POLLOUT, deadline);
      if (events < 0 || (events & (POLLERR | POLLHUP | POLLNVAL))) return -1;
      if (events == 0) break;  // the write time-out passed
    }
    return static_cast<int>(written);
  }

  // Linux keeps no error state that blocks a port after a line error; a port is usable while
  // it is open.
  bool ClearError() override { return fcntl(fd_, F_GETFL) != -1; }

 private:
  // USB adapters hold received bytes back for up to 16 ms unless asked not to; the loader's
  // byte-by-byte exchange is quicker without that. Drivers without the setting are left as they are.
  void AskLowLatency() {
    serial_struct info{};
    if (ioctl(fd_, TIOCGSERIAL, &info) != 0) return;
    info.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd_, TIOCSSERIAL, &info);
  }

  int fd_;
};

}  // namespace

std::unique_ptr<SerialPort> SystemSerialPorts::Open(std::string_view name) {
  const auto path = ResolvePortName(name);
  if (path.empty()) return nullptr;
  // Non-blocking: open must not wait for a carrier, and reads and writes wait with poll.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto port = std::make_unique<PosixSerialPort>(fd);
  // Opening raised DTR and RTS; drop both in one call before anything on the line resets.
  // Lines without modem control (a pty) refuse this, which is as good.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIC, &lines);
  // Not shared: no second open of the device (TIOCEXCL), and no second Tarnlink on it (flock).
  if (ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return nullptr;
  return port;
}

}  // namespace tarnlink
