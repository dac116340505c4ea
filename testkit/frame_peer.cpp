/*
 * Builds test frames and gives every frame peer its shared answering logic. Answer records each
 * frame under the mutex, answers the sync frame with a fixed frame, and hands any other frame to
 * the responder set by SetResponder. Received returns a copy of that record, and Requests filters
 * sync frames out of the copy.
 */
#include "testkit/frame_peer.h"

#include <algorithm>

#include "link/frame.h"

namespace tarnlink::testing {

Bytes ReplyFrame(const Bytes& request, const Bytes& payload) {
  const unsigned length = static_cast<unsigned>(payload.size());
  // The sequence bits come from the request's first byte, so an empty request makes at() throw;
  // kind is 0 and the payload length goes into both header bytes.
  return RawFrame(FrameByte0(FrameSequence(request.at(0)), 0, length), FrameByte1(length), payload);
}

Bytes RawFrame(uint8_t byte0, uint8_t byte1, const Bytes& payload) {
  Bytes frame(payload.size() + 2);
  frame[0] = byte0;
  frame[1] = byte1;
  std::copy(payload.begin(), payload.end(), frame.begin() + 2);
  return frame;
}

void FramePeer::SetResponder(FrameResponder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<Bytes> FramePeer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<Bytes> FramePeer::Requests() const {
  std::vector<Bytes> requests;
  const Bytes sync(kSyncFrame.begin(), kSyncFrame.end());
  for (const auto& frame : Received()) {
    if (frame != sync) requests.push_back(frame);
  }
  return requests;
}

std::vector<Bytes> FramePeer::Answer(const Bytes& frame) {
  FrameResponder responder;
  {
    std::lock_guard lock(mutex_);
    received_.push_back(frame);
    // The responder is copied under the lock and called outside it, so a responder may call
    // SetResponder or Received without deadlocking on the non-recursive mutex.
    responder = responder_;
  }
  // A sync frame is recorded but never reaches the responder.
  if (frame == Bytes(kSyncFrame.begin(), kSyncFrame.end())) return {{0x00, 0x01, 0x01}};
  return responder ? responder(frame) : std::vector<Bytes>{};
}

}  // namespace tarnlink::testing
