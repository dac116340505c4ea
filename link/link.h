#pragma once
// The link to the probe's boot loader: one channel at a time (a COM port or UDP port 2001 of the
// probe), framed request/reply transactions with a 2-bit sequence number, time-outs and up to
// five transmissions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/link_codes.h"

namespace tarnlink {

// Line speeds by index, shared by the Speed list and the serial start-up.
inline constexpr std::array<uint32_t, 5> kSpeedTable{9600, 19200, 38400, 57600, 115200};

inline constexpr uint16_t kLoaderUdpPort = 2001;
inline constexpr int kMaxFrameBytes = 1500;     // header + payload
inline constexpr int kMaxRequestPayload = 1498;

// Opens the channel that a ChannelSpec names ("COM3 115200", "\\.\COM12 9600", "/dev/ttyUSB0 115200",
// "NETWORK 10.0.0.5")
// and runs its start-up exchange; closes any open channel first. 0, or -1001, -1101, -1201, -1202
// with no channel open.
int LinkOpen(std::string_view spec);

// One request/reply transaction. Returns the reply payload length (1 or more, never above
// capacity) with the payload in reply, or -1201, -1202, -1203, -1204 with reply untouched.
int LinkTransact(int length, const uint8_t* request, int capacity, uint8_t* reply, int extraWaitMs);

// Closes the open channel, if any. Always 0.
int LinkClose();

// Port number 0 is the network ("NETWORK " + address); 1 to 19 are COM1 to COM19 at the speed
// table's entry speedIndex. A speed index outside 0 to 4 is refused with -1202.
int LinkOpenChannel(int portNumber, int speedIndex, std::string_view address);

// Observer of every link frame that crosses the channel (header included), for tracing tools.
class LinkTrace {
 public:
  virtual ~LinkTrace() = default;
  virtual void FrameSent(const uint8_t* frame, size_t length) = 0;
  // count is what the channel's receive returned: the frame's length, or a negative channel code.
  virtual void FrameReceived(const uint8_t* frame, int count) = 0;
};
void LinkSetTrace(LinkTrace* trace);  // nullptr: no tracing

bool LinkIsOpen();

// Back to the state at program start (closed, not failed, sequence 0); for tests.
void LinkResetForTesting();

}  // namespace tarnlink
