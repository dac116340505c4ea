#pragma once
// Stand-ins for what a real serial line and a real wait do, put between the link and the system's
// own port and socket:
// - LineSerialPort paces what the tool writes at the line speed (10 bit times per byte, as a UART
//   sends it), so that the probe receives a request no sooner than a real line would deliver it,
//   and can flip bits in what the tool sends (seeded, per byte), as a noisy line would;
// - ScaledUdpSocket and ScaledTicks shorten every wait of the tool by a factor, so that runs
//   whose time-outs take seconds finish in a fraction of that while keeping every wait in the
//   same proportion to the others and to the probe's delays.
#include <chrono>
#include <cstdint>
#include <random>

#include "platform/serial_port.h"
#include "platform/udp_socket.h"

namespace tarnlink::bench {

class LineSerialPort final : public SerialPort {
 public:
  explicit LineSerialPort(SerialPort& inner) : inner_(inner) {}

  void PaceWrites(bool on) { pace_ = on; }
  void CorruptWrites(double ratePerByte, uint64_t seed) {
    corruptRate_ = ratePerByte;
    rng_.seed(seed);
  }
  uint64_t bitsFlipped() const { return bitsFlipped_; }

  bool Open(std::string_view name) override { return inner_.Open(name); }
  bool Configure() override;
  bool SetSpeed(uint32_t speedBps) override;
  int ReadByte(uint8_t* byte) override { return inner_.ReadByte(byte); }
  int Write(const uint8_t* bytes, size_t length) override;
  bool ClearError() override { return inner_.ClearError(); }
  void Close() override { inner_.Close(); }

 private:
  SerialPort& inner_;
  bool pace_ = false;
  uint32_t speedBps_ = 9600;
  std::chrono::steady_clock::time_point lineFreeAt_{};
  double corruptRate_ = 0;
  std::mt19937_64 rng_;
  uint64_t bitsFlipped_ = 0;
};

class ScaledUdpSocket final : public UdpSocket {
 public:
  ScaledUdpSocket(UdpSocket& inner, unsigned factor) : inner_(inner), factor_(factor) {}
  bool StartLayer() override { return inner_.StartLayer(); }
  void CleanupLayer() override { inner_.CleanupLayer(); }
  uint32_t ParseDotted(const std::string& text) override { return inner_.ParseDotted(text); }
  uint32_t LookupHost(const std::string& name) override { return inner_.LookupHost(name); }
  bool Create() override { return inner_.Create(); }
  bool SetNonBlocking() override { return inner_.SetNonBlocking(); }
  bool Connect(uint32_t address, uint16_t port) override { return inner_.Connect(address, port); }
  int Send(const uint8_t* bytes, size_t length) override { return inner_.Send(bytes, length); }
  int WaitReadable(long seconds, long microseconds) override;
  int Receive(uint8_t* buffer, size_t capacity) override { return inner_.Receive(buffer, capacity); }
  void Close() override { inner_.Close(); }

 private:
  UdpSocket& inner_;
  unsigned factor_;
};

// The tick counter running factor times faster than real time, for as long as it lives.
class ScaledTicks {
 public:
  explicit ScaledTicks(unsigned factor);
  ~ScaledTicks();
  ScaledTicks(const ScaledTicks&) = delete;
  ScaledTicks& operator=(const ScaledTicks&) = delete;

 private:
  static uint32_t Now(void* self);
  unsigned factor_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tarnlink::bench
