#pragma once
// Inside of SimProbe: the state one server thread works on, shared by sim_probe.cpp (the API,
// the thread and the media) and probe_frames.cpp (what the loader does with each frame).
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "link/envelope.h"
#include "sim/flash_model.h"
#include "sim/sim_probe.h"

namespace tarnlink::sim {

using Clock = std::chrono::steady_clock;

struct Medium {
  enum class Kind { kUdp, kPty };
  explicit Medium(Kind k) : kind(k) {}
  Kind kind;
  int fd = -1;
  std::string name;  // for the log: "udp 127.0.0.1:2001" or the pty path

  // Pty: the probe's end of the serial line.
  int slaveFd = -1;
  std::string comLink;  // the ports/COMn link made for it, removed again at Stop
  std::vector<uint8_t> frameBuffer = std::vector<uint8_t>(1500);
  EnvelopeDecoder decoder{frameBuffer.data(), frameBuffer.size()};
  struct OutByte {
    uint8_t byte;
    uint32_t speedAfterBps;  // the loader moves to this speed once the byte is out (0: stays)
  };
  std::deque<OutByte> out;
  Clock::time_point nextByteAt{};
  Clock::time_point inLineFreeAt{};  // paceRequests: when the last byte read has crossed the line

  // The last request acted on and its reply, so a retransmission is answered, not run again.
  std::vector<uint8_t> lastRequest;
  std::vector<uint8_t> lastReply;
  sockaddr_in lastPeer{};
};

// A frame waiting for its time: a command that takes long, or a delayed reply.
struct ScheduledFrame {
  Clock::time_point due;
  Medium* medium;
  sockaddr_in peer;
  std::vector<uint8_t> frame;
};

struct SimProbe::Impl {
  explicit Impl(ProbeConfig c);

  // probe_frames.cpp; called with mu held.
  void HandleFrame(Medium& medium, const sockaddr_in& peer, const uint8_t* bytes, size_t count,
                   Clock::time_point now);
  void HandleRequest(Medium& medium, const sockaddr_in& peer, const uint8_t* bytes, size_t count,
                     Clock::time_point now);
  void SendReply(Medium& medium, const sockaddr_in& peer, uint8_t sequence,
                 const std::vector<uint8_t>& payload, Clock::time_point due);
  void SendFrame(Medium& medium, const sockaddr_in& peer, const std::vector<uint8_t>& frame,
                 uint32_t speedAfterBps = 0);
  bool Roll(double rate);
  void Log(std::string line);
  bool Verbose() const { return config.verbose; }  // whether a log line is worth building
  void SaveFlash();
  void BackToLoader();

  // sim_probe.cpp; the server thread.
  void Serve();
  void ReadUdp(Medium& medium, Clock::time_point now);
  void ReadPty(Medium& medium, Clock::time_point now);
  void WritePty(Medium& medium, Clock::time_point now);
  bool Start(std::unique_ptr<Medium> medium);
  void FlushLog();

  mutable std::mutex mu;
  ProbeConfig config;
  FlashModel flash;
  Counters counters;
  std::mt19937_64 rng;
  std::string lastError;
  bool unusable = false;  // the flash image could not be loaded: it serves nothing
  bool firmwareStarted = false;
  std::optional<Clock::time_point> resetAt;
  Clock::time_point busyUntil{};
  int64_t requestsSinceFaults = 0;
  uint32_t lineSpeedBps;
  std::vector<std::unique_ptr<Medium>> media;
  std::vector<ScheduledFrame> scheduled;
  std::vector<std::string> logLines;
  // Room for the largest datagram, kept for the thread's life: a fresh one every poll round
  // would be allocated and cleared for each request.
  std::array<uint8_t, 65536> datagram{};

  std::thread thread;
  int wakeFd = -1;
  std::atomic<bool> stopping{false};
};

}  // namespace tarnlink::sim
