#pragma once
// A serial port and a socket layer that hand every call on to another one (usually the system's
// own), for stand-ins that change one or two things about a real medium: a clock that moves with
// each empty read, a tap on the datagrams, paced writes, shortened waits. Each overrides only
// what it changes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/serial_port.h"
#include "platform/udp_socket.h"

namespace tarnlink::testing {

class ForwardingSerialPort : public SerialPort {
 public:
  explicit ForwardingSerialPort(SerialPort& inner) : inner_(inner) {}

  bool Open(std::string_view name) override { return inner_.Open(name); }
  bool Configure() override { return inner_.Configure(); }
  bool SetSpeed(uint32_t speedBps) override { return inner_.SetSpeed(speedBps); }
  int ReadByte(uint8_t* byte) override { return inner_.ReadByte(byte); }
  int Write(const uint8_t* bytes, size_t length) override { return inner_.Write(bytes, length); }
  bool ClearError() override { return inner_.ClearError(); }
  void Close() override { inner_.Close(); }

 protected:
  SerialPort& inner() { return inner_; }

 private:
  SerialPort& inner_;
};

class ForwardingUdpSocket : public UdpSocket {
 public:
  explicit ForwardingUdpSocket(UdpSocket& inner) : inner_(inner) {}

  bool StartLayer() override { return inner_.StartLayer(); }
  void CleanupLayer() override { inner_.CleanupLayer(); }
  uint32_t ParseDotted(const std::string& text) override { return inner_.ParseDotted(text); }
  uint32_t LookupHost(const std::string& name) override { return inner_.LookupHost(name); }
  bool Create() override { return inner_.Create(); }
  bool SetNonBlocking() override { return inner_.SetNonBlocking(); }
  bool Connect(uint32_t address, uint16_t port) override { return inner_.Connect(address, port); }
  int Send(const uint8_t* bytes, size_t length) override { return inner_.Send(bytes, length); }
  int WaitReadable(long seconds, long microseconds) override {
    return inner_.WaitReadable(seconds, microseconds);
  }
  int Receive(uint8_t* buffer, size_t capacity) override { return inner_.Receive(buffer, capacity); }
  void Close() override { inner_.Close(); }

 protected:
  UdpSocket& inner() { return inner_; }

 private:
  UdpSocket& inner_;
};

}  // namespace tarnlink::testing
