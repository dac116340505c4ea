/*
 * Opens the simulated probe's two operating-system endpoints and reads back serial settings.
 * OpenUdpSocket and OpenPty return descriptors ready for a poll loop: the socket is non-blocking,
 * and the pty master is non-blocking with its slave switched to raw mode. IsLoopbackAddress is the
 * gate that keeps the UDP socket off any non-loopback interface. ToolLineSpeedBps turns the
 * termios speed constant the tool set into bits per second.
 */
#include "sim/sim_media.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tarnlink::sim {
namespace {

// Pairs each termios speed constant with its rate in bit/s; ToolLineSpeedBps searches it linearly,
// and a constant not listed here yields 0.
constexpr std::pair<speed_t, uint32_t> kSpeeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

}  // namespace

bool IsLoopbackAddress(const std::string& text) {
  in_addr address{};
  // inet_pton with AF_INET accepts only a full dotted quad, so host names and partial forms such
  // as "127.1" are rejected here.
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

int OpenUdpSocket(const std::string& address, uint16_t port, std::string* error) {
  // Checked before any socket exists, so a refused address never opens a descriptor.
  if (!IsLoopbackAddress(address)) {
    *error = "refusing to serve " + address + ": only addresses in 127.0.0.0/8 are allowed";
    return -1;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  // Unchecked, because IsLoopbackAddress has just shown that inet_pton accepts this text.
  inet_pton(AF_INET, address.c_str(), &local.sin_addr);
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot create a UDP socket: ") + std::strerror(errno);
    return -1;
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    *error = "cannot bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool OpenPty(PtyEnds* ends, std::string* error) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    *error = std::string("cannot create a pty: ") + std::strerror(errno);
    // errno names whichever of the three calls failed first, and the master is closed only if it
    // was opened.
    if (master >= 0) ::close(master);
    return false;
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    *error = std::string("cannot name the pty: ") + std::strerror(errno);
    ::close(master);
    return false;
  }
  // O_NOCTTY keeps the pty from becoming the controlling terminal of this process.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (slave < 0 || ::tcgetattr(slave, &settings) != 0) {
    *error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    if (slave >= 0) ::close(slave);
    ::close(master);
    return false;
  }
  // Raw from the start: an echoing line would hand the probe its own replies back.
  ::cfmakeraw(&settings);
  ::tcsetattr(slave, TCSANOW, &settings);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ends->masterFd = master;
  ends->slaveFd = slave;
  ends->slavePath = name;
  return true;
}

uint32_t ToolLineSpeedBps(int masterFd) {
  termios settings{};
  // On a pty master the line settings are those of the slave, which the tool configured.
  if (::tcgetattr(masterFd, &settings) != 0) return 0;
  // The output speed is the one read, so a tool that set different input and output speeds is
  // reported by its output speed.
  const speed_t speed = ::cfgetospeed(&settings);
  for (const auto& [constant, bps] : kSpeeds) {
    if (constant == speed) return bps;
  }
  return 0;
}

}  // namespace tarnlink::sim
