#pragma once
// A serial port and a socket layer that play back fuzz input instead of a line, on a virtual
// clock, so that every time-out of the link passes at once and no run can hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"

namespace tarnlink::fuzz {

// Bytes of the script, taken from the front; an empty script reads as 0.
class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The virtual clock: installed as the tick source while a ScriptedMedia lives.
void AdvanceClockMs(uint32_t ms);

// The last request frame the link sent, so that a script can answer it with the right sequence.
struct LastRequest {
  std::vector<uint8_t> frame;
};

// A reply frame to the last request: its sequence bits, kind 0, the payload from the script.
std::vector<uint8_t> ScriptedReply(const LastRequest& last, Script& script, size_t payloadBytes);

// Serial line script. Bytes are delivered as they stand, except escapes:
//   FE 00  nothing came for one read (about 110 ms)    FE 01  the read fails
//   FE 02  the next ClearError fails                  FE 03  the next Write fails
//   FD n   a correct envelope of a reply to the last request with n payload bytes from the script
//   FE x   (other x) a plain FE byte, then x
// The start-up sync is answered before the script begins. An empty script is a silent line.
class ScriptedSerialPort final : public SerialPort {
 public:
  ScriptedSerialPort(Script& script, LastRequest& last) : script_(script), last_(last) {}
  bool Open(std::string_view name) override {
    opened.emplace_back(name);
    return true;
  }
  bool Configure() override { return true; }
  bool SetSpeed(uint32_t) override { return true; }
  int ReadByte(uint8_t* byte) override;
  int Write(const uint8_t* bytes, size_t length) override;
  bool ClearError() override;
  void Close() override {}

  // Until the link is open, the line answers each sync frame.
  bool opening = true;
  std::vector<std::string> opened;  // the port names the link opened

 private:
  Script& script_;
  LastRequest& last_;
  std::vector<uint8_t> pending_;  // envelope bytes still to deliver
  size_t pendingPos_ = 0;
  bool failClear_ = false;
  bool failWrite_ = false;
};

// Datagram script. Each wait takes one control byte c: c % 4 == 0 the wait passes silently,
// 1 the wait fails, 2 a datagram of n bytes from the script (n the next byte, plus 256 times one
// more byte when c & 0x80), 3 a reply to the last request with n payload bytes from the script.
// The start-up sync is answered before the script begins.
class ScriptedUdpSocket final : public UdpSocket {
 public:
  ScriptedUdpSocket(Script& script, LastRequest& last) : script_(script), last_(last) {}
  bool StartLayer() override { return true; }
  void CleanupLayer() override {}
  uint32_t ParseDotted(const std::string& text) override {
    resolved.push_back(text);
    return text == "no-such-host" ? kNoAddress : 0x0100007F;
  }
  uint32_t LookupHost(const std::string&) override { return kNoAddress; }
  bool Create() override { return true; }
  bool SetNonBlocking() override { return true; }
  bool Connect(uint32_t, uint16_t) override { return true; }
  int Send(const uint8_t* bytes, size_t length) override;
  int WaitReadable(long seconds, long microseconds) override;
  int Receive(uint8_t* buffer, size_t capacity) override;
  void Close() override {}

  bool opening = true;
  std::vector<std::string> resolved;  // the addresses the link asked for

 private:
  Script& script_;
  LastRequest& last_;
  std::vector<uint8_t> datagram_;
  bool ready_ = false;
};

// The two scripted media, a link over them and the virtual clock, for one run.
class ScriptedMedia {
 public:
  ScriptedMedia(const uint8_t* data, size_t size);
  ~ScriptedMedia();
  Script script;
  LastRequest last;
  ScriptedSerialPort serial{script, last};
  ScriptedUdpSocket udp{script, last};
  Link link{serial, udp};
};

}  // namespace tarnlink::fuzz
