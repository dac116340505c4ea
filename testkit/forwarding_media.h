#pragma once
// Serial ports and a socket layer that hand every call on to others (usually the system's own),
// for stand-ins that change one or two things about a real medium: a clock that moves with each
// empty read, a tap on the datagrams, paced writes, shortened waits. Each overrides only what it
// changes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_port.h"
#include "platform/udp_socket.h"

namespace tarnlink::testing {

// A serial port whose state outlives each open, the way a fake keeps its script and its record
// from one open to the next: an open of the opener opens this one port (OpenPort) and hands out a
// port object on it, whose end closes it again (Close). One open at a time.
class ReopenableSerialPort : public SerialPortOpener {
 public:
  std::unique_ptr<SerialPort> Open(std::string_view name) final;

  virtual bool OpenPort(std::string_view name) = 0;
  virtual bool Configure() = 0;
  virtual bool SetSpeed(uint32_t speedBps) = 0;
  virtual int ReadByte(uint8_t* byte) = 0;
  virtual int Write(const uint8_t* bytes, size_t length) = 0;
  virtual bool ClearError() = 0;
  virtual void Close() = 0;
};

// The ports of another opener, one at a time, with every call handed on.
class ForwardingSerialPort : public ReopenableSerialPort {
 public:
  explicit ForwardingSerialPort(SerialPortOpener& inner) : inner_(inner) {}

  bool OpenPort(std::string_view name) override {
    open_ = inner_.Open(name);
    return open_ != nullptr;
  }
  bool Configure() override { return open_ && open_->Configure(); }
  bool SetSpeed(uint32_t speedBps) override { return open_ && open_->SetSpeed(speedBps); }
  int ReadByte(uint8_t* byte) override { return open_ ? open_->ReadByte(byte) : -1; }
  int Write(const uint8_t* bytes, size_t length) override { return open_ ? open_->Write(bytes, length) : -1; }
  bool ClearError() override { return open_ && open_->ClearError(); }
  void Close() override { open_.reset(); }

 private:
  SerialPortOpener& inner_;
  std::unique_ptr<SerialPort> open_;
};

class ForwardingUdpSocket : public UdpSocket {
 public:
  explicit ForwardingUdpSocket(UdpSocket& inner) : inner_(&inner) {}

  bool StartLayer() override { return inner_->StartLayer(); }
  void CleanupLayer() override { inner_->CleanupLayer(); }
  uint32_t ParseDotted(const std::string& text) override { return inner_->ParseDotted(text); }
  uint32_t LookupHost(const std::string& name) override { return inner_->LookupHost(name); }
  bool Create() override { return inner_->Create(); }
  bool SetNonBlocking() override { return inner_->SetNonBlocking(); }
  bool Connect(uint32_t address, uint16_t port) override { return inner_->Connect(address, port); }
  int Send(const uint8_t* bytes, size_t length) override { return inner_->Send(bytes, length); }
  int WaitReadable(long seconds, long microseconds) override {
    return inner_->WaitReadable(seconds, microseconds);
  }
  int Receive(uint8_t* buffer, size_t capacity) override { return inner_->Receive(buffer, capacity); }
  void Close() override { inner_->Close(); }

 protected:
  UdpSocket& inner() { return *inner_; }
  void SetInner(UdpSocket& inner) { inner_ = &inner; }

 private:
  UdpSocket* inner_;
};

}  // namespace tarnlink::testing
