#pragma once
// The simulated probe on the network channel of a test's link, answered in the calling thread: no
// socket, no thread. A fake socket on a virtual clock stands behind the test's media, and each
// datagram the link sends is answered at once as the simulated probe answers it over UDP (the sync
// answer, the speed-change answer, reply frames with the request's sequence bits, a retransmission
// answered with the reply already made), the loader's commands running on the probe's own flash
// model (sim/loader_core.h). Waits with nothing to receive cost only virtual time, so a probe that
// is absent or stays silent is found out at once. It builds for Windows too.
//
//   LinkUnderTest link;                       // declared first: it outlives the probe
//   InProcessProbe probe(link.media_, config);
//   link.link_.Open("NETWORK 127.0.0.1");     // any address, unless AnswerOnlyAt names one
//
// Frames the probe sends unasked (notices while busy) and the link-level faults (dropped or
// delayed frames) are not simulated; the loader-level faults of the configuration are
// (shortIdentity, echoR, eraseFailAt, programFailAt, wornBytesAt), and so is stopAfterRequests.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/flash_model.h"
#include "sim/sim_probe.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/switched_media.h"
#include "testkit/virtual_clock.h"

namespace tarnlink::testing {

class InProcessProbe {
 public:
  // Puts the probe's socket and clock behind media for as long as it lives. The flash holds what
  // a fresh probe holds, or config.flashFile's image (made when missing, saved after each change).
  explicit InProcessProbe(SwitchedMedia& media, sim::ProbeConfig config = {});
  InProcessProbe(const InProcessProbe&) = delete;
  InProcessProbe& operator=(const InProcessProbe&) = delete;

  // The flash, as SimProbe shows it: raw reads and raw set-up writes (no AND).
  std::vector<uint8_t> ReadFlash(uint32_t address, uint32_t length) const;
  void WriteFlash(uint32_t address, std::span<const uint8_t> bytes);
  // After 'q' the loader is gone and nothing is answered, until ResetLoader.
  bool FirmwareStarted() const { return firmwareStarted_; }
  void ResetLoader();
  // The version the identity reports now.
  uint16_t LoadedFirmwareVersion() const;

  // Request frames received with this command letter, retransmissions included.
  uint64_t Requests(char letter) const;
  // requests, transmissions, duplicates, syncFrames, speedChanges, framesIgnored and saveFailures
  // are counted; the rest stay 0.
  const sim::Counters& GetCounters() const { return counters_; }
  // Why the flash image file could not be loaded or saved; empty if it could.
  const std::string& LastError() const { return lastError_; }

  // Answers only a link connected to this address (port 2001), as a probe reached at that address
  // alone: a link opened to any other address finds nothing there.
  void AnswerOnlyAt(const std::string& dottedAddress);
  // No probe at all: nothing is answered while set.
  void SetSilent(bool silent) { silent_ = silent; }
  // Also restarts the stopAfterRequests count.
  void SetFaults(const sim::Faults& faults);

  // Called with the command letter before each request frame is acted on (a retransmission too),
  // so a test can act in the middle of an operation: ask a dialog to stop during an erase, or
  // SetSilent(true) to take the probe away before this very request is answered.
  std::function<void(char commandLetter)> beforeRequest;

  // The socket the link talks through, with its record of what was sent and waited for.
  FakeUdpSocket& Socket() { return socket_; }
  // The clock behind the media: waits for an answer advance it.
  VirtualClock& Clock() { return clock_; }

 private:
  std::vector<Bytes> Answer(const Bytes& frame);
  std::vector<Bytes> AnswerRequest(const Bytes& frame);
  bool Reachable() const;
  void SaveFlash();

  sim::ProbeConfig config_;
  sim::FlashModel flash_;
  sim::Counters counters_;
  std::string lastError_;
  bool unusable_ = false;  // the flash image file could not be loaded or made: no probe answers
  bool firmwareStarted_ = false;
  bool silent_ = false;
  int64_t requestsSinceFaults_ = 0;
  std::optional<uint32_t> onlyAt_;
  Bytes lastRequest_;
  Bytes lastReply_;
  // The clock before the socket: the socket puts it behind the media and takes it away again.
  VirtualClock clock_;
  FakeUdpSocket socket_;
};

}  // namespace tarnlink::testing
