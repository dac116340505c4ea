#pragma once
// The two media under the link: the serial channel (a COM port, frames in byte-stuffed envelopes)
// and the network channel (UDP port 2001 of the probe, one frame per datagram). Only link.cpp
// and tests call these.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnlink {

class SerialPort;
class UdpSocket;

// The medium seam: the port and socket that the channels drive; nullptr puts the system's own
// back. Tests put a pty, a scripted port or a scripted socket here.
void SerialUsePort(SerialPort* port);
void NetUseSocket(UdpSocket* socket);

// Serial channel. 0 on success or a negative link code (link/link_codes.h).
int SerialOpen(std::string_view portName);     // -1001; the line speed becomes 9600
void SerialClose();
int SerialSetSpeed(uint32_t speedBps);         // -1001
uint32_t SerialCurrentSpeed();                 // the last speed set, for the reply time-out
int SerialWrite(int length, const uint8_t* bytes);          // -1007
int SerialReadByte(uint8_t* byte, uint32_t timeoutMs);      // -1002, -1003
int SerialSendFrame(int length, const uint8_t* frame);      // -1007
// The number of frame bytes stored (0 or more) or -1002 to -1006.
int SerialReceiveFrame(int capacity, uint8_t* buffer, uint32_t timeoutMs);
// Finds the loader's line speed and moves both sides to the wanted one: -1001, -1201.
int SerialStartup(uint32_t wantedSpeedBps);
// The two bytes written before each sync frame of the speed search.
inline constexpr uint8_t kSearchFiller[2] = {0x10, 0x41};

// Network channel. 0 on success or a negative link code.
int NetOpen(std::string_view address, uint16_t port);      // -1101, -1202
int NetSend(int length, const uint8_t* bytes);             // -1101
// The datagram's length (0 or more) or -1101, -1102.
int NetReceive(int capacity, uint8_t* buffer, uint32_t timeoutMs);
int NetStartup();                                          // -1201
void NetClose();

// Every frame that crosses either channel goes to the link's trace observer (link/link.h).
void TraceFrameSent(const uint8_t* frame, size_t length);
void TraceFrameReceived(const uint8_t* frame, int count);

}  // namespace tarnlink
