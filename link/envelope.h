#pragma once
// The serial envelope of a link frame: DLE STX, the frame with every 0x10 doubled, DLE ETX and
// the XOR of the frame's bytes (doubled when it is 0x10). Pure code, shared by the tool's serial
// channel and the simulated probe.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnlink {

inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;

// The largest envelope of an n-byte frame.
constexpr size_t MaxEnvelopeBytes(size_t frameBytes) { return 2 * frameBytes + 6; }

// Writes the envelope of frame into out (room for MaxEnvelopeBytes(frame.size())); returns its length.
size_t EncodeEnvelope(std::span<const uint8_t> frame, uint8_t* out);
std::vector<uint8_t> EncodeEnvelope(std::span<const uint8_t> frame);

// Receives one envelope byte by byte, the way the line delivers it: hunting for DLE STX (noise
// and broken pairs skipped), then the body, the end and the checksum.
class EnvelopeDecoder {
 public:
  enum class Step {
    kMore,    // feed the next byte
    kFrame,   // a whole frame: Result() bytes are in the buffer
    kFailed,  // inside a frame: Result() is -1004, -1005 or -1006
  };

  EnvelopeDecoder(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  // After kFrame or kFailed the decoder hunts for the next start again.
  Step Feed(uint8_t byte);
  // A read that failed while hunting: a DLE just seen no longer pairs with what follows.
  void NoteReadError();
  bool Hunting() const { return state_ == State::kHunt || state_ == State::kHuntDle; }
  // A DLE was just seen while hunting: the next byte decides whether a frame starts.
  bool StartPending() const { return state_ == State::kHuntDle; }
  int Result() const { return result_; }
  void Reset() { state_ = State::kHunt; }

 private:
  enum class State { kHunt, kHuntDle, kBody, kBodyDle, kChecksum, kChecksumDle };
  Step Fail(int code);
  Step Finish(uint8_t checksum);

  uint8_t* buffer_;
  size_t capacity_;
  State state_ = State::kHunt;
  size_t count_ = 0;
  uint8_t sum_ = 0;
  int result_ = 0;
};

}  // namespace tarnlink
