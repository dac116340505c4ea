#pragma once
// The link to the probe's boot loader: one channel at a time (a COM port or UDP port 2001 of the
// probe), framed request/reply transactions with a 2-bit sequence number, time-outs and up to
// five transmissions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "link/channels.h"
#include "link/link_codes.h"
#include "link/link_trace.h"

namespace tarnlink {

// Line speeds by index, shared by the Speed list and the serial start-up.
inline constexpr std::array<uint32_t, 5> kSpeedTable{9600, 19200, 38400, 57600, 115200};

inline constexpr uint16_t kLoaderUdpPort = 2001;
inline constexpr int kMaxFrameBytes = 1500;  // header + payload
inline constexpr int kMaxRequestPayload = 1498;

// One link to one loader, over the COM ports that ports opens and the socket it was given, its
// waits measured on clock. Every transaction runs in the one thread that drives the link; the
// object is not shared between threads, but two links (on two ports) may run side by side.
class Link {
 public:
  Link(SerialPortOpener& ports, UdpSocket& socket, TickClock& clock);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Opens the channel that a ChannelSpec names ("COM3 115200", "\\.\COM12 9600",
  // "/dev/ttyUSB0 115200", "NETWORK 10.0.0.5")
  // and runs its start-up exchange; closes any open channel first. 0, or -1001, -1101, -1201,
  // -1202 with no channel open.
  int Open(std::string_view spec);

  // One request/reply transaction. Returns the reply payload length (1 or more, never above
  // capacity) with the payload in reply, or -1201, -1202, -1203, -1204 with reply untouched.
  int Transact(int length, const uint8_t* request, int capacity, uint8_t* reply, int extraWaitMs);

  // Closes the open channel, if any. Always 0.
  int Close();

  // Port number 0 is the network ("NETWORK " + address); 1 to 19 are COM1 to COM19 at the speed
  // table's entry speedIndex. A speed index outside 0 to 4 is refused with -1202.
  int OpenChannel(int portNumber, int speedIndex, std::string_view address);

  bool IsOpen() const { return open_; }

  // Every frame that crosses either channel goes to trace; nullptr: no tracing.
  void SetTrace(LinkTrace* trace);

  // Asked by every later Open before each try of its start-up; true ends the open with -1201.
  // Set from the driving thread; the check itself may read what another thread sets.
  void SetStartupStop(StartupStop stop) { startupStop_ = std::move(stop); }

  // The clock on which the link and the loader over it measure their waits.
  TickClock& Clock() { return clock_; }

  SerialChannel& Serial() { return serial_; }
  NetChannel& Net() { return net_; }

 private:
  enum class Medium { kSerial, kNetwork };

  void CloseChannel();
  int OpenSerial(std::string_view name, std::string_view speed, bool speedGiven);
  int OpenNetwork(std::string_view address);
  int SendRequest(int frameBytes);
  int ReceiveReply(int payloadLength, uint32_t extraWaitMs);

  TickClock& clock_;
  SerialChannel serial_;
  NetChannel net_;
  bool open_ = false;
  Medium medium_ = Medium::kSerial;
  bool failed_ = false;
  uint8_t sequence_ = 0;
  StartupStop startupStop_;
  uint8_t request_[kMaxFrameBytes] = {};
  uint8_t reply_[kMaxFrameBytes] = {};
};

}  // namespace tarnlink
