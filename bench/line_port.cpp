#include "bench/line_port.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace tarnlink::bench {

namespace {
// Bytes handed to the port at once while pacing: small enough that the probe sees a frame end
// within about a millisecond of the line's time, large enough that pacing costs little CPU.
constexpr size_t kPacedChunkBytes = 12;
constexpr unsigned kBitsPerByte = 10;
}  // namespace

bool LineSerialPort::Configure() {
  if (!ForwardingSerialPort::Configure()) return false;
  speedBps_ = 9600;
  return true;
}

bool LineSerialPort::SetSpeed(uint32_t speedBps) {
  if (!ForwardingSerialPort::SetSpeed(speedBps)) return false;
  speedBps_ = speedBps;
  return true;
}

int LineSerialPort::Write(const uint8_t* bytes, size_t length) {
  std::vector<uint8_t> line(bytes, bytes + length);
  if (corruptRate_ > 0) {
    std::uniform_real_distribution<double> roll(0, 1);
    for (uint8_t& b : line) {
      if (roll(rng_) < corruptRate_) {
        b ^= static_cast<uint8_t>(1u << (rng_() % 8));
        ++bitsFlipped_;
      }
    }
  }
  if (!pace_) return ForwardingSerialPort::Write(line.data(), line.size());

  // Each chunk is handed over when its last byte would have arrived at the far end.
  using namespace std::chrono;
  const auto byteTime =
      duration<double>(static_cast<double>(kBitsPerByte) / std::max<uint32_t>(speedBps_, 1));
  const auto start = std::max(steady_clock::now(), lineFreeAt_);
  size_t written = 0;
  while (written < line.size()) {
    const size_t chunk = std::min(kPacedChunkBytes, line.size() - written);
    const auto due =
        start + duration_cast<steady_clock::duration>(byteTime * static_cast<double>(written + chunk));
    std::this_thread::sleep_until(due);
    const int n = ForwardingSerialPort::Write(line.data() + written, chunk);
    if (n < 0) return written > 0 ? static_cast<int>(written) : n;
    written += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < chunk) break;
  }
  lineFreeAt_ = start + duration_cast<steady_clock::duration>(byteTime * static_cast<double>(written));
  return static_cast<int>(written);
}

int ScaledUdpSocket::WaitReadable(long seconds, long microseconds) {
  const long total = (seconds * 1'000'000 + microseconds) / static_cast<long>(factor_);
  return inner().WaitReadable(total / 1'000'000, total % 1'000'000);
}

ScaledTicks::ScaledTicks(unsigned factor) : factor_(factor), start_(std::chrono::steady_clock::now()) {}

uint32_t ScaledTicks::TickCount() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(us) * factor_ / 1000);
}

void ScaledTicks::TickSleep(uint32_t) { std::this_thread::yield(); }

}  // namespace tarnlink::bench
