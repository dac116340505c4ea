#pragma once
// The simulated TARNIX probe: a boot loader peer over UDP and over a pty, with a 4 MiB NOR flash,
// seeded fault injection and counters. Tests run it in-process on a thread; tarnix-sim runs the
// same code as a process.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tarnlink::sim {

// Faults, seeded and reproducible. Rates are fractions from 0 to 1.
struct Faults {
  uint64_t seed = 1;
  double dropRequests = 0;                  // request frames ignored as if never received
  double dropReplies = 0;                   // replies computed (and acted on) but not sent
  double corruptBytes = 0;                  // serial: per byte the probe sends, one bit flipped
  double staleSequence = 0;                 // replies sent with the previous request's sequence bits
  double wrongLength = 0;                   // replies whose header length disagrees with the frame
  double notices = 0;                       // requests answered first with the notice frame (busy)
  uint32_t replyDelayMs = 0;                // every reply sent this late (past the tool's time-out)
  bool echoR = false;                       // answer 'r' with 'r'
  bool shortIdentity = false;               // a 'd' reply of 20 bytes
  std::set<uint32_t> eraseFailAt;           // sector addresses whose erase reports status 1
  std::set<uint32_t> programFailAt;         // block addresses whose programming reports status 1
  std::set<uint32_t> wornBytesAt;           // flash addresses whose byte has bit 0 flipped when a block
                                            // programs it, while the reply reports success (worn flash)
  std::map<char, uint32_t> commandDelayMs;  // how long the loader works on a command letter
  bool paceLine = false;                    // serial: bytes take 10 bit times each at the line speed
  // serial, with paceLine: a request counts as received only once its bytes would have crossed
  // the line, so the reply waits for the tool's side of the wire as well
  bool paceRequests = false;
  int64_t stopAfterRequests = -1;  // answers nothing after this many requests since start or
                                   // SetFaults, sync frames included (-1: never)
};

struct ProbeConfig {
  uint16_t loaderVersion = 102;
  std::string serialNumber = "12345678";  // 8 characters
  int firmwareVersion = -1;               // -1: from the marked image header in flash
  uint32_t bootCodeBytes = 0x510;         // boot code from 0; the rest of the boot sector erased
  uint32_t loaderWordCount = 0x1000;      // N at 0x1000C: the loader fills 64 + 4 * N bytes
  std::array<uint8_t, 8> probeBytes{};    // boot sector bytes 32 to 39, different per probe
  uint32_t startSpeedBps = 9600;          // serial: the speed the loader listens at first
  uint32_t answeredSpeedBps = 0;  // serial: speed named in the speed-change answer (0: the wanted one)
  std::string flashFile;          // loaded at start, saved atomically after each change
  bool verbose = false;           // one line per command on standard error
  std::function<void(const std::string&)> log;  // with verbose: takes the lines instead of standard error
  bool protectLoaderSectors = true;  // 'g' refuses (status 1) the boot sector and the loader sectors
  uint32_t resetAfterQuitMs = 0;     // after 'q', back in the loader this much later (0: only ResetLoader)
  Faults faults;
};

struct Counters {
  std::map<char, uint64_t> requests;  // by command letter, duplicates included
  uint64_t transmissions = 0;         // request frames received (not those dropRequests swallowed)
  uint64_t duplicates = 0;            // request frames repeating the previous sequence and payload
                                      // (answered with the reply already made, not run again)
  uint64_t noticesSent = 0;           // notice frames: busy with a command, or the notices fault
  uint64_t syncFrames = 0;            // sync frames answered
  uint64_t speedChanges = 0;          // speed-change frames answered
  uint64_t requestsDropped = 0;       // request frames ignored by the dropRequests fault
  uint64_t repliesDropped = 0;        // replies not sent by the dropReplies fault
  uint64_t framesIgnored = 0;         // broken frames, frames of no known kind, frames after 'q'
  uint64_t noiseBytes = 0;            // serial: bytes that arrived at another line speed
  uint64_t saveFailures = 0;          // flash image saves that failed (see LastError)
};

class SimProbe {
 public:
  explicit SimProbe(ProbeConfig config = {});
  ~SimProbe();
  SimProbe(const SimProbe&) = delete;
  SimProbe& operator=(const SimProbe&) = delete;

  // Serves UDP on bindAddress:port (any 127.0.0.0/8 address) on a thread; false if it cannot bind.
  bool StartUdp(const std::string& bindAddress = "127.0.0.1", uint16_t port = 2001);
  // Serves a new pty on a thread; returns the device path the tool opens (empty on failure).
  // comNumber > 0 also makes the per-user device map link ports/COMn point at it.
  std::string StartPty(int comNumber = 0);
  void Stop();

  // Inspection and set-up; safe while it serves.
  std::vector<uint8_t> ReadFlash(uint32_t address, uint32_t length) const;
  void WriteFlash(uint32_t address, std::span<const uint8_t> bytes);  // raw bytes, no AND
  Counters GetCounters() const;
  void SetFaults(const Faults& faults);  // also reseeds and restarts the stopAfterRequests count
  bool FirmwareStarted() const;          // after 'q' it no longer answers as a loader
  void ResetLoader();                    // as after a reset: back in the loader
  uint32_t LineSpeedBps() const;         // serial: the speed it listens at now
  std::string LastError() const;         // why a start or a flash image save failed; empty if none
  // Version reported by 'd' now (fixed by the configuration or read from the image header).
  uint16_t LoadedFirmwareVersion() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnlink::sim
