#pragma once
// A COM port with a scripted loader behind it, on the virtual clock: for the serial channel's
// waits, speed search and failure paths, which a pty cannot show (a pty takes every speed and
// never fails a write). Envelopes that the channel writes are decoded; while the port runs at the
// speed the loader listens at, the loader answers sync frames and the speed change by itself and
// hands other frames to the responder. An empty read advances the clock by emptyReadMs, as the
// real port's read waits out its time-out. A subclass may put another peer in the loader's place
// (OnFrame) or feed the queue from a script of its own (Refill), as the fuzz harnesses do.
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "link/envelope.h"
#include "link/link.h"
#include "platform/serial_port.h"
#include "testkit/forwarding_media.h"
#include "testkit/switched_media.h"
#include "testkit/virtual_clock.h"

namespace tarnlink::testing {

using Bytes = std::vector<uint8_t>;

class ScriptedSerialPort : public ReopenableSerialPort {
 public:
  // Frames (header included) to answer one frame that the channel sent.
  using Responder = std::function<std::vector<Bytes>(const Bytes& frame)>;

  // The ports a link is built on; the clock (optional) is advanced by reads.
  explicit ScriptedSerialPort(VirtualClock* clock);
  // Puts itself (and the clock, when given) behind the media of a test's link, for as long as it
  // lives.
  ScriptedSerialPort(VirtualClock* clock, SwitchedMedia& media);

  // The loader.
  uint32_t listenBps = 115200;        // 0: it never answers
  uint32_t speedChangeAnswerBps = 0;  // the speed its speed-change answer names; 0: the one asked
  int speedChangeAnswerBytes = 7;     // a length other than 7 makes the answer malformed
  Responder responder;
  // Raw bytes for the channel to read, ahead of any answer.
  void QueueBytes(const Bytes& bytes) { inbox_.insert(inbox_.end(), bytes.begin(), bytes.end()); }
  // One read that fails, at this place among the queued bytes.
  void QueueReadError() { inbox_.push_back(kReadError); }
  // One read that finds the line silent for this long, at this place among the queued bytes.
  void QueueSilence(uint32_t ms) { inbox_.push_back(kSilenceBase - static_cast<int>(ms)); }
  void QueueFrame(const Bytes& frame) { QueueBytes(EncodeEnvelope(frame)); }
  // Once the queue is empty, reads return this byte for ever (a line full of noise).
  int endlessNoise = -1;

  // The port.
  bool takesAnySpeed = false;     // every speed is taken, as a pty takes it
  std::set<uint32_t> refusedBps;  // speeds the line cannot take (besides non-table speeds)
  uint32_t emptyReadMs = 110;
  bool failOpen = false, failConfigure = false, failReads = false, failClear = false;
  bool failWrites = false;
  int shortWriteBy = 0;  // write this many bytes fewer than asked

  // What happened.
  struct Write {
    Bytes bytes;
    uint32_t atMs;
    uint32_t speedBps;
  };
  std::vector<Write> writes;
  std::vector<Bytes> frames;          // every frame decoded from the writes
  std::vector<uint32_t> speedsTried;  // every SetSpeed, taken or refused
  std::string openedName;
  int opens = 0, closes = 0, clears = 0;
  bool IsOpen() const { return open_; }
  uint32_t SpeedBps() const { return speedBps_; }

  // The port.
  bool OpenPort(std::string_view name) override;
  bool Configure() override;
  bool SetSpeed(uint32_t speedBps) override;
  int ReadByte(uint8_t* byte) override;
  int Write(const uint8_t* bytes, size_t length) override;
  bool ClearError() override;
  void Close() override;

 protected:
  // Each frame decoded from what the channel wrote. By default the loader: while the port runs at
  // the speed it listens at, it answers the sync frame and the speed change itself and hands the
  // other frames to the responder.
  virtual void OnFrame(const Bytes& frame);
  // Called when a read finds the queue empty, before the line counts as silent: a script of the
  // caller's may queue what comes next. True when it did something (queued, or changed the port),
  // so that the read looks again; false when it has nothing more.
  virtual bool Refill() { return false; }
  // Drops whatever is queued and not yet read.
  void ClearQueue() { inbox_.clear(); }

 private:
  void Answer(const Bytes& frame);

  VirtualClock* clock_;
  bool open_ = false;
  uint32_t speedBps_ = 0;
  static constexpr int kReadError = -1;
  static constexpr int kSilenceBase = -2;  // kSilenceBase - ms: a silent read of ms
  std::deque<int> inbox_;                  // bytes, and kReadError for a read that fails
  uint8_t decoded_[kMaxFrameBytes] = {};
  EnvelopeDecoder decoder_{decoded_, sizeof decoded_};
  MediaInstall install_;  // last: taken out first, while the port is still whole
};

// Real ports (a pty through the system's serial ports) on the virtual clock: every read that
// comes back empty advances the clock by the port's read time-out, so the channel's time-outs
// pass in the same number of reads as on a real clock while LinkDelay's spins take no time.
struct ClockedSystemPorts {
  SystemSerialPorts systemPorts;
};

class ClockedSerialPort final : private ClockedSystemPorts, public ForwardingSerialPort {
 public:
  // Puts itself and the clock behind the media of a test's link, for as long as it lives.
  ClockedSerialPort(VirtualClock& clock, SwitchedMedia& media);

  int ReadByte(uint8_t* byte) override;

 private:
  VirtualClock& clock_;
  MediaInstall install_;  // last: taken out first, while the port is still whole
};

}  // namespace tarnlink::testing
