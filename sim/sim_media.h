#pragma once
// The probe's two media at the operating-system level: a UDP socket on a loopback address and
// a pty whose master side is the probe's end of the serial line.
#include <cstdint>
#include <string>

namespace tarnlink::sim {

// Whether text is a dotted IPv4 address inside 127.0.0.0/8 (the only addresses the simulated
// probe serves, so that it never answers on a real network).
bool IsLoopbackAddress(const std::string& text);

// A non-blocking UDP socket bound to address:port; -1 with a reason on failure.
int OpenUdpSocket(const std::string& address, uint16_t port, std::string* error);

struct PtyEnds {
  int masterFd = -1;
  int slaveFd = -1;  // held open by the probe so the master never sees a hang-up between tool runs
  std::string slavePath;
};
// A raw pty (no echo, no line editing), master non-blocking; false with a reason on failure.
bool OpenPty(PtyEnds* ends, std::string* error);

// The line speed the tool set on the pty, in bit/s (read on the master side); 0 if unknown.
uint32_t ToolLineSpeedBps(int masterFd);

}  // namespace tarnlink::sim
