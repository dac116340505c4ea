#pragma once
// A frame peer on the master side of a pty, served by its own thread. Like a loader on a real
// line it hears frames only while the tool's side of the line runs at the speed it listens at;
// it answers the speed-change frame and moves to the speed it names in its answer.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "testkit/frame_peer.h"
#include "testkit/pty_pair.h"

namespace tarnlink::testing {

class PtyFramePeer final : public FramePeer {
 public:
  // The COM number that the device map gives the pty.
  static constexpr int kComNumber = 7;

  explicit PtyFramePeer(uint32_t listenBps);
  ~PtyFramePeer() override;

  std::string Spec() const override { return com_ + " " + std::to_string(listenBps_.load()); }
  const std::string& ComName() const { return com_; }
  PtyPair& pty() { return pty_; }
  uint32_t ListenBps() const { return listenBps_; }
  // The speed named in the answer to a speed change; 0 (the default) names the speed asked for.
  void AnswerSpeedChangeWith(uint32_t speedBps) { answerBps_ = speedBps; }
  // Frames that arrived while the line ran at another speed (a real loader would see noise).
  int FramesAtWrongSpeed() const { return wrongSpeed_; }

 private:
  void Serve();

  PtyPair pty_;
  std::string com_;
  std::atomic<uint32_t> listenBps_;
  std::atomic<uint32_t> answerBps_{0};
  std::atomic<int> wrongSpeed_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tarnlink::testing
