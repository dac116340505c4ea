#pragma once
// The operations that the network channel needs from the socket layer, as one small table. The
// system's implementation sits on BSD sockets, on Windows on Winsock; tests put a scripted socket
// behind the channel (a Link is built on the socket it drives) to run the waits on a virtual clock.
//
// One object holds at most one socket: each link has its own object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarnlink {

// An IPv4 address in network byte order; all ones means "no address".
inline constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

class UdpSocket {
 public:
  virtual ~UdpSocket() = default;

  // Start and stop the socket layer (WSAStartup and WSACleanup on Windows; nothing to do on POSIX).
  // Every successful start is paired with one stop, so a fake can check the pairing.
  virtual bool StartLayer() = 0;
  virtual void CleanupLayer() = 0;

  // Dotted IPv4 text ("10.0.0.5") to an address, without any name lookup; kNoAddress when the
  // text is no dotted address (or is 255.255.255.255).
  virtual uint32_t ParseDotted(const std::string& text) = 0;
  // Looks a host name up (IPv4 only); the first address found, or kNoAddress.
  virtual uint32_t LookupHost(const std::string& name) = 0;

  virtual bool Create() = 0;  // a UDP datagram socket
  virtual bool SetNonBlocking() = 0;
  virtual bool Connect(uint32_t address, uint16_t port) = 0;  // port in host byte order
  // Sends one datagram; the number of bytes sent, or -1.
  virtual int Send(const uint8_t* bytes, size_t length) = 0;
  // Waits until a datagram can be received: 1 readable, 0 time-out passed, -1 failure.
  virtual int WaitReadable(long seconds, long microseconds) = 0;
  // Receives one datagram into buffer; its length, or -1 on failure and for a datagram longer than
  // capacity (a cut datagram must never reach the link).
  virtual int Receive(uint8_t* buffer, size_t capacity) = 0;
  virtual void Close() = 0;
};

// A new object on the machine's real socket layer, holding no socket yet.
std::unique_ptr<UdpSocket> NewSystemUdpSocket();

}  // namespace tarnlink
