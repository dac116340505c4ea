// Link::Transact's reply classification, fed by a scripted line or socket: whatever arrives (late
// replies, notices, empty frames, wrong lengths, broken envelopes, failed reads and sends), a
// transaction ends after at most five transmissions, returns a reply only when it carries the
// request's sequence bits and a length that matches, and never writes past the caller's buffer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_list.h"
#include "fuzz/scripted_medium.h"
#include "link/channels.h"
#include "link/frame.h"
#include "link/link.h"

namespace tarnlink::fuzz {
namespace {

class Recorder final : public LinkTrace {
 public:
  void FrameSent(const uint8_t* frame, size_t length) override { sent.emplace_back(frame, frame + length); }
  void FrameReceived(const uint8_t* frame, int count) override {
    if (count > 0) received.emplace_back(frame, frame + count);
  }
  void Clear() {
    sent.clear();
    received.clear();
  }
  std::vector<std::vector<uint8_t>> sent, received;
};

constexpr int kCapacities[] = {kMaxFrameBytes, 6, 1, 64};
constexpr int kExtraWaitsMs[] = {0, 100, 1000, 10000};
constexpr int kRequestBytes[] = {1, 7, 1031, kMaxRequestPayload, 0, kMaxRequestPayload + 1, 2, 300};
constexpr int kTransactions = 3;
constexpr uint8_t kGuard = 0xA7;

}  // namespace

// Byte 0: bit 0 the medium (serial or network), bits 1-2 the reply capacity, bits 3-4 the extra
// wait, bits 5-7 the request length. The rest is the line or datagram script (scripted_medium.h).
void FuzzLinkTransact(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const bool serial = (data[0] & 1) != 0;
  const int capacity = kCapacities[(data[0] >> 1) & 3];
  const int extraWaitMs = kExtraWaitsMs[(data[0] >> 3) & 3];
  const int requestBytes = kRequestBytes[data[0] >> 5];

  ScriptedMedia media(data + 1, size - 1);
  FUZZ_CHECK(media.link.Open(serial ? "COM1 115200" : "NETWORK 127.0.0.9") == 0);
  media.serial.opening = false;
  media.udp.opening = false;
  Recorder trace;
  media.link.SetTrace(&trace);

  std::vector<uint8_t> request(static_cast<size_t>(requestBytes));
  for (size_t i = 0; i < request.size(); ++i) request[i] = static_cast<uint8_t>(i * 7 + 1);
  unsigned expectedSequence = 0;
  bool failed = false;
  for (int t = 0; t < kTransactions; ++t) {
    trace.Clear();
    std::vector<uint8_t> reply(static_cast<size_t>(capacity) + 16, kGuard);
    const int rc = media.link.Transact(requestBytes, request.data(), capacity, reply.data(), extraWaitMs);
    const auto untouched = [&reply](size_t from) {
      return std::all_of(reply.begin() + static_cast<long>(from), reply.end(),
                         [](uint8_t b) { return b == kGuard; });
    };

    if (failed) {  // a failed channel answers at once and sends nothing
      FUZZ_CHECK(rc == kNoAnswer && trace.sent.empty() && untouched(0));
      continue;
    }
    if (requestBytes > kMaxRequestPayload) {  // refused before anything is sent or counted
      FUZZ_CHECK(rc == kBadArgument && trace.sent.empty() && untouched(0));
      continue;
    }

    // Every transmission is the same request frame, at most five of them.
    FUZZ_CHECK(!trace.sent.empty() && trace.sent.size() <= 5);
    for (const auto& frame : trace.sent) {
      FUZZ_CHECK(frame == trace.sent.front());
      FUZZ_CHECK(frame.size() == static_cast<size_t>(requestBytes) + kFrameHeaderBytes);
      FUZZ_CHECK(FrameSequence(frame[0]) == (expectedSequence & 3));
      FUZZ_CHECK(FrameKind(frame[0]) == kKindRequest);
      FUZZ_CHECK(FramePayloadLength(frame[0], frame[1]) == static_cast<unsigned>(requestBytes));
      FUZZ_CHECK(std::equal(request.begin(), request.end(), frame.begin() + kFrameHeaderBytes));
    }
    ++expectedSequence;

    // The reply it accepted (or found too long) is the last frame received, and a proper one.
    const auto properReply = [&](const std::vector<uint8_t>& frame) {
      return frame.size() >= 3 && !IsNoticeFrame(frame.data(), static_cast<int>(frame.size())) &&
             FrameSequence(frame[0]) == FrameSequence(trace.sent.front()[0]) &&
             FramePayloadLength(frame[0], frame[1]) == frame.size() - kFrameHeaderBytes;
    };
    if (rc > 0) {
      FUZZ_CHECK(rc <= capacity);
      FUZZ_CHECK(!trace.received.empty() && properReply(trace.received.back()));
      FUZZ_CHECK(trace.received.back().size() == static_cast<size_t>(rc) + kFrameHeaderBytes);
      FUZZ_CHECK(
          std::equal(reply.begin(), reply.begin() + rc, trace.received.back().begin() + kFrameHeaderBytes));
      FUZZ_CHECK(untouched(static_cast<size_t>(rc)));
    } else if (rc == kReplyTooLong) {
      FUZZ_CHECK(!trace.received.empty() && properReply(trace.received.back()));
      FUZZ_CHECK(trace.received.back().size() > static_cast<size_t>(capacity) + kFrameHeaderBytes);
      FUZZ_CHECK(untouched(0));
    } else {
      FUZZ_CHECK(rc == kNoAnswer);
      FUZZ_CHECK(trace.sent.size() == 5);
      FUZZ_CHECK(std::none_of(trace.received.begin(), trace.received.end(), properReply));
      FUZZ_CHECK(untouched(0));
      failed = true;
    }
  }
  media.link.SetTrace(nullptr);
}

// SerialReceiveFrame straight on the scripted line: byte 0 picks the capacity and the time-out.
void FuzzSerialReceive(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const int capacity = (data[0] & 0x0F) * 100;  // 0 to 1500
  const uint32_t timeoutMs = (data[0] >> 4) * 150u;
  ScriptedMedia media(data + 1, size - 1);
  media.serial.opening = false;
  FUZZ_CHECK(media.link.Serial().Open("COM1") == 0);
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity) + 8, kGuard);
  for (int frames = 0; frames < 64; ++frames) {
    const int rc = media.link.Serial().ReceiveFrame(capacity, buffer.data(), timeoutMs);
    FUZZ_CHECK(rc >= -1006 && rc <= capacity);
    FUZZ_CHECK(std::all_of(buffer.begin() + capacity, buffer.end(), [](uint8_t b) { return b == kGuard; }));
    if (rc == -1002 && media.script.Empty()) break;
  }
  media.link.Serial().Close();
}

}  // namespace tarnlink::fuzz
