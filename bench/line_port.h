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
#include "platform/tick.h"
#include "platform/udp_socket.h"
#include "testkit/forwarding_media.h"

namespace tarnlink::bench {

class LineSerialPort final : public testing::ForwardingSerialPort {
 public:
  explicit LineSerialPort(SerialPortOpener& inner) : ForwardingSerialPort(inner) {}

  void PaceWrites(bool on) { pace_ = on; }
  void CorruptWrites(double ratePerByte, uint64_t seed) {
    corruptRate_ = ratePerByte;
    rng_.seed(seed);
  }
  uint64_t bitsFlipped() const { return bitsFlipped_; }

  bool Configure() override;
  bool SetSpeed(uint32_t speedBps) override;
  int Write(const uint8_t* bytes, size_t length) override;

 private:
  bool pace_ = false;
  uint32_t speedBps_ = 9600;
  std::chrono::steady_clock::time_point lineFreeAt_{};
  double corruptRate_ = 0;
  std::mt19937_64 rng_;
  uint64_t bitsFlipped_ = 0;
};

class ScaledUdpSocket final : public testing::ForwardingUdpSocket {
 public:
  ScaledUdpSocket(UdpSocket& inner, unsigned factor) : ForwardingUdpSocket(inner), factor_(factor) {}
  int WaitReadable(long seconds, long microseconds) override;

 private:
  unsigned factor_;
};

// A tick counter running factor times faster than real time, from its making.
class ScaledTicks final : public TickClock {
 public:
  explicit ScaledTicks(unsigned factor);
  ScaledTicks(const ScaledTicks&) = delete;
  ScaledTicks& operator=(const ScaledTicks&) = delete;

  uint32_t TickCount() override;
  // Its time does not pass with the machine's: a wait only yields, and reads again.
  void TickSleep(uint32_t milliseconds) override;

 private:
  unsigned factor_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tarnlink::bench
