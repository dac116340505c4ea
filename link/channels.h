#pragma once
// The two media under the link: the serial channel (a COM port, frames in byte-stuffed envelopes)
// and the network channel (UDP port 2001 of the probe, one frame per datagram). The Link owns one
// of each; only the link and tests drive them directly.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "link/link_trace.h"

namespace tarnlink {

class SerialPort;
class SerialPortOpener;
class TickClock;
class UdpSocket;

// Asked before each try of a start-up (each sync frame of the network, each line speed of the
// search): true ends the start-up there, as if no loader had answered. Empty: never.
using StartupStop = std::function<bool()>;

// The two bytes written before each sync frame of the speed search.
inline constexpr uint8_t kSearchFiller[2] = {0x10, 0x41};

// The serial channel over one COM port at a time, opened through ports; its waits are measured
// on clock. 0 on success or a negative link code (link/link_codes.h).
class SerialChannel {
 public:
  SerialChannel(SerialPortOpener& ports, TickClock& clock);
  ~SerialChannel();
  SerialChannel(const SerialChannel&) = delete;
  SerialChannel& operator=(const SerialChannel&) = delete;

  void SetTrace(LinkTrace* trace) { trace_ = trace; }

  int Open(std::string_view portName);  // -1001; the line speed becomes 9600
  void Close();
  int SetSpeed(uint32_t speedBps);                     // -1001
  uint32_t CurrentSpeed() const { return speedBps_; }  // the last speed set, for the reply time-out
  int Write(int length, const uint8_t* bytes);         // -1007
  int ReadByte(uint8_t* byte, uint32_t timeoutMs);     // -1002, -1003
  int SendFrame(int length, const uint8_t* frame);     // -1007
  // The number of frame bytes stored (0 or more) or -1002 to -1006.
  int ReceiveFrame(int capacity, uint8_t* buffer, uint32_t timeoutMs);
  // Finds the loader's line speed and moves both sides to the wanted one: -1001, -1201.
  int Startup(uint32_t wantedSpeedBps, const StartupStop& stop = {});

 private:
  int SendSync();
  int ReceiveStartupAnswer(uint8_t* answer);
  bool SyncAt(uint32_t speedBps, uint8_t* answer);
  int Received(const uint8_t* buffer, int count);

  bool Elapsed(uint32_t sinceTick, uint32_t timeoutMs);

  SerialPortOpener& ports_;
  TickClock& clock_;
  std::unique_ptr<SerialPort> port_;  // the open port; none while the channel is closed
  LinkTrace* trace_ = nullptr;
  uint32_t speedBps_ = 9600;  // the line speed last set; the reply time-out depends on it
};

// The network channel over one UDP socket. 0 on success or a negative link code.
class NetChannel {
 public:
  explicit NetChannel(UdpSocket& socket) : socket_(&socket) {}
  NetChannel(const NetChannel&) = delete;
  NetChannel& operator=(const NetChannel&) = delete;

  void SetTrace(LinkTrace* trace) { trace_ = trace; }

  int Open(std::string_view address, uint16_t port);  // -1101, -1202
  int Send(int length, const uint8_t* bytes);         // -1101
  // The datagram's length (0 or more) or -1101, -1102.
  int Receive(int capacity, uint8_t* buffer, uint32_t timeoutMs);
  int Startup(const StartupStop& stop = {});  // -1201
  void Close();

 private:
  void ReleaseSocket();

  UdpSocket* socket_;
  LinkTrace* trace_ = nullptr;
  bool socketOpen_ = false;  // a socket exists between Open and Close
};

}  // namespace tarnlink
