/*
 * Runs a frame peer on the master side of a pty in its own thread. Serve decodes envelopes from
 * what the tool writes and drops frames that arrive while the slave's speed differs from
 * listenBps_. It answers a speed change itself and moves listenBps_ to the answered speed, and
 * passes every other frame to FramePeer::Answer.
 */
#include "testkit/pty_frame_peer.h"

#include "link/envelope.h"
#include "link/frame.h"
#include "link/link.h"

namespace tarnlink::testing {

PtyFramePeer::PtyFramePeer(uint32_t listenBps) : listenBps_(listenBps) {
  // Without a pty there is no COM name and no thread, which is why the destructor checks joinable.
  if (!pty_.ok()) return;
  com_ = pty_.MapAsCom(kComNumber);
  thread_ = std::thread([this] { Serve(); });
}

PtyFramePeer::~PtyFramePeer() {
  // Serve sees the flag only between Read calls, so the join waits for the current Read to return.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PtyFramePeer::Serve() {
  uint8_t frame[kMaxFrameBytes];
  EnvelopeDecoder decoder(frame, sizeof frame);
  while (!stop_) {
    for (uint8_t byte : pty_.Read(4096, 20)) {
      if (decoder.Feed(byte) != EnvelopeDecoder::Step::kFrame) continue;
      const Bytes received(frame, frame + decoder.Result());
      // The frame is counted and dropped, as a real loader would hear only noise.
      if (pty_.SlaveSpeedBps() != listenBps_) {
        ++wrongSpeed_;
        continue;
      }
      const bool speedChange = received.size() == 7 && received[0] == 0x00 && received[1] == 0x05;
      if (speedChange) {
        const uint32_t next = answerBps_ ? answerBps_.load() : SpeedChangeSpeed(received.data());
        const auto answer = SpeedChangeFrame(next);
        pty_.Write(EncodeEnvelope(answer));
        // The new speed takes effect only after the answer has been written.
        listenBps_ = next;
        continue;
      }
      for (const auto& answer : Answer(received)) pty_.Write(EncodeEnvelope(answer));
    }
  }
}

}  // namespace tarnlink::testing
