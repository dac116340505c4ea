#pragma once
// The test kit's scripted serial port and fake socket layer, played by fuzz input instead of a
// test's script, on the kit's virtual clock, so that every time-out of the link passes at once and
// no run can hang. Only how the input bytes turn into what the line and the socket do lives here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/scripted_serial_port.h"
#include "testkit/virtual_clock.h"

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
// The start-up sync is answered before the script begins. An empty script is a silent line. The
// line takes every speed, and no loader answers by itself: the script is the line.
class FuzzSerialPort final : public testing::ScriptedSerialPort {
 public:
  FuzzSerialPort(Script& script, LastRequest& last, testing::VirtualClock& clock);

  int Write(const uint8_t* bytes, size_t length) override;
  bool ClearError() override;

  // Until the link is open, the line answers each sync frame.
  bool opening = true;

 protected:
  void OnFrame(const testing::Bytes& frame) override;
  bool Refill() override;

 private:
  Script& script_;
  LastRequest& last_;
  bool failClear_ = false;
  bool failWrite_ = false;
};

// Datagram script. Each wait takes one control byte c: c % 4 == 0 the wait passes silently,
// 1 the wait fails, 2 a datagram of n bytes from the script (n the next byte, plus 256 times one
// more byte when c & 0x80), 3 a reply to the last request with n payload bytes from the script.
// The start-up sync is answered before the script begins. Every address but "no-such-host" reads
// as a dotted quad.
class FuzzUdpSocket final : public testing::FakeUdpSocket {
 public:
  FuzzUdpSocket(Script& script, LastRequest& last, testing::VirtualClock& clock);

  uint32_t ParseDotted(const std::string& text) override;

  bool opening = true;
  std::vector<std::string> resolved;  // the addresses the link asked for

 protected:
  bool Refill() override;

 private:
  Script& script_;
  LastRequest& last_;
};

// The two scripted media, a link over them and the virtual clock, for one run.
class ScriptedMedia {
 public:
  ScriptedMedia(const uint8_t* data, size_t size) : script(data, size) {}
  Script script;
  LastRequest last;
  testing::VirtualClock clock;
  FuzzSerialPort serial{script, last, clock};
  FuzzUdpSocket udp{script, last, clock};
  // Declared after the media it is built on, so that it closes its channel before they go.
  Link link{serial, udp, clock};
};

}  // namespace tarnlink::fuzz
