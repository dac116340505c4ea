/*
 * Wraps a frame in its serial envelope and unwraps one byte by byte. The encoder writes DLE STX,
 * the frame with each DLE doubled, DLE ETX and the XOR checksum, doubled when it equals DLE. The
 * decoder is a state machine driven by Feed; Fail and Finish both return it to hunting and leave
 * the length or error code in Result.
 */
#include "link/envelope.h"

#include "link/link_codes.h"

namespace tarnlink {

// Worst case is every byte a DLE: frame {0x10} gives 10 02 10 10 10 03 10 10, eight bytes, which
// is 2*1+6.
size_t EncodeEnvelope(std::span<const uint8_t> frame, uint8_t* out) {
  size_t n = 0;
  uint8_t sum = 0;
  out[n++] = kDle;
  out[n++] = kStx;
  for (uint8_t byte : frame) {
    sum ^= byte;
    out[n++] = byte;
    if (byte == kDle) out[n++] = kDle;
  }
  out[n++] = kDle;
  out[n++] = kEtx;
  out[n++] = sum;
  if (sum == kDle) out[n++] = kDle;
  return n;
}

// Sized for the worst case, then shrunk to the length actually written.
std::vector<uint8_t> EncodeEnvelope(std::span<const uint8_t> frame) {
  std::vector<uint8_t> out(MaxEnvelopeBytes(frame.size()));
  out.resize(EncodeEnvelope(frame, out.data()));
  return out;
}

EnvelopeDecoder::Step EnvelopeDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case State::kHunt:
      if (byte == kDle) state_ = State::kHuntDle;
      return Step::kMore;
    case State::kHuntDle:
      // The byte after a DLE either starts the frame or is consumed; it never counts as a DLE.
      if (byte == kStx) {
        state_ = State::kBody;
        count_ = 0;
        sum_ = 0;
      } else {
        state_ = State::kHunt;
      }
      return Step::kMore;
    case State::kBody:
      if (byte == kDle) {
        state_ = State::kBodyDle;
        return Step::kMore;
      }
      break;
    case State::kBodyDle:
      if (byte == kEtx) {
        state_ = State::kChecksum;
        return Step::kMore;
      }
      // Inside a body, a DLE may only be followed by ETX or a second DLE.
      if (byte != kDle) return Fail(kSerialFraming);
      state_ = State::kBody;
      break;
    case State::kChecksum:
      if (byte == kDle) {
        state_ = State::kChecksumDle;
        return Step::kMore;
      }
      return Finish(byte);
    case State::kChecksumDle:
      if (byte != kDle) return Fail(kSerialFraming);
      return Finish(kDle);
  }
  // A data byte.
  if (count_ >= capacity_) return Fail(kSerialOverflow);
  buffer_[count_++] = byte;
  sum_ ^= byte;
  return Step::kMore;
}

void EnvelopeDecoder::NoteReadError() {
  // Only a pending DLE is dropped; a frame in progress keeps its state.
  if (state_ == State::kHuntDle) state_ = State::kHunt;
}

EnvelopeDecoder::Step EnvelopeDecoder::Fail(int code) {
  state_ = State::kHunt;
  result_ = code;
  return Step::kFailed;
}

EnvelopeDecoder::Step EnvelopeDecoder::Finish(uint8_t checksum) {
  state_ = State::kHunt;
  // sum_ is the XOR of the unstuffed data bytes, the same value the encoder appends.
  if (checksum != sum_) {
    result_ = kSerialChecksum;
    return Step::kFailed;
  }
  result_ = static_cast<int>(count_);
  return Step::kFrame;
}

}  // namespace tarnlink
