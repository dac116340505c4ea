// The serial envelope decoder is the first code that touches bytes from the line: noise, broken
// envelopes, doubled DLEs and frames longer than the buffer must all end in a frame or a channel
// code, never outside the buffer.
#include <algorithm>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_list.h"
#include "link/envelope.h"
#include "link/link.h"
#include "link/link_codes.h"

namespace tarnlink::fuzz {
namespace {

// Decoding the envelope of a frame gives the frame back, and the decoder is hunting afterwards.
void CheckRoundTrip(const uint8_t* frame, size_t length) {
  const std::vector<uint8_t> line = EncodeEnvelope(std::span(frame, length));
  FUZZ_CHECK(line.size() <= MaxEnvelopeBytes(length));
  std::vector<uint8_t> back(length + 1);
  EnvelopeDecoder decoder(back.data(), length);
  for (size_t i = 0; i < line.size(); ++i) {
    const EnvelopeDecoder::Step step = decoder.Feed(line[i]);
    if (i + 1 < line.size()) {
      FUZZ_CHECK(step == EnvelopeDecoder::Step::kMore);
    } else {
      FUZZ_CHECK(step == EnvelopeDecoder::Step::kFrame);
      FUZZ_CHECK(decoder.Result() == static_cast<int>(length));
      FUZZ_CHECK(std::equal(frame, frame + length, back.begin()));
      FUZZ_CHECK(decoder.Hunting());
    }
  }
  if (length > 0) {
    // One byte less room than the frame needs: -1006, at the byte that does not fit.
    EnvelopeDecoder small(back.data(), length - 1);
    EnvelopeDecoder::Step step = EnvelopeDecoder::Step::kMore;
    for (size_t i = 0; i < line.size() && step == EnvelopeDecoder::Step::kMore; ++i)
      step = small.Feed(line[i]);
    FUZZ_CHECK(step == EnvelopeDecoder::Step::kFailed);
    FUZZ_CHECK(small.Result() == kSerialOverflow);
  }
}

}  // namespace

// Byte 0 chooses the buffer's capacity and whether 0xA5 stands for a failed read; the rest is the
// line as the port delivers it.
void FuzzEnvelope(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const size_t capacity = (data[0] & 0x7F) * 12;  // 0 to 1524, around the 1500-byte frame buffer
  const bool readErrors = (data[0] & 0x80) != 0;
  ++data;
  --size;

  // A guard byte behind the buffer catches writes past the capacity even without a sanitizer.
  std::vector<uint8_t> buffer(capacity + 1, 0xCC);
  EnvelopeDecoder decoder(buffer.data(), capacity);
  for (size_t i = 0; i < size; ++i) {
    if (readErrors && data[i] == 0xA5) {
      decoder.NoteReadError();
      continue;
    }
    const EnvelopeDecoder::Step step = decoder.Feed(data[i]);
    FUZZ_CHECK(buffer[capacity] == 0xCC);
    if (step == EnvelopeDecoder::Step::kFrame) {
      const int n = decoder.Result();
      FUZZ_CHECK(n >= 0 && static_cast<size_t>(n) <= capacity);
      FUZZ_CHECK(decoder.Hunting());
      CheckRoundTrip(buffer.data(), static_cast<size_t>(n));
    } else if (step == EnvelopeDecoder::Step::kFailed) {
      const int code = decoder.Result();
      FUZZ_CHECK(code == kSerialFraming || code == kSerialChecksum || code == kSerialOverflow);
      FUZZ_CHECK(decoder.Hunting());
    }
  }

  // Whatever the bytes are, as a frame they survive the envelope unchanged.
  CheckRoundTrip(data, std::min<size_t>(size, kMaxFrameBytes));
}

}  // namespace tarnlink::fuzz
