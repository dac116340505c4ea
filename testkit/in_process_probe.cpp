#include "testkit/in_process_probe.h"

#include <algorithm>
#include <utility>

#include "sim/loader_core.h"

namespace tarnlink::testing {
namespace {

// The loader listens on this UDP port.
constexpr uint16_t kProbePort = 2001;
// Bits of a frame's first header byte: a request, and the kind field a reply or sync leaves 0.
constexpr uint8_t kRequestKind = 0x10;
constexpr uint8_t kKindBits = 0x38;

// A frame with header length byte count and the sequence bits in the top of the first byte.
Bytes FrameOf(uint8_t sequence, const Bytes& payload) {
  Bytes frame(2 + payload.size());
  frame[0] = static_cast<uint8_t>(sequence << 6 | ((payload.size() >> 8) & 7));
  frame[1] = static_cast<uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), frame.begin() + 2);
  return frame;
}

}  // namespace

InProcessProbe::InProcessProbe(SwitchedMedia& media, sim::ProbeConfig config)
    : config_(std::move(config)), socket_(media, &clock_) {
  socket_.SetResponder([this](const Bytes& datagram) { return Answer(datagram); });
  if (config_.flashFile.empty()) {
    sim::FillFactoryFlash(flash_, config_);
    return;
  }
  switch (flash_.Load(config_.flashFile, &lastError_)) {
    case sim::FlashModel::LoadResult::kLoaded:
      break;
    case sim::FlashModel::LoadResult::kMissing:
      sim::FillFactoryFlash(flash_, config_);
      unusable_ = !flash_.SaveAtomically(config_.flashFile, &lastError_);
      break;
    case sim::FlashModel::LoadResult::kFailed:
      unusable_ = true;
      break;
  }
}

std::vector<uint8_t> InProcessProbe::ReadFlash(uint32_t address, uint32_t length) const {
  return flash_.Read(address, length);
}

void InProcessProbe::WriteFlash(uint32_t address, std::span<const uint8_t> bytes) {
  flash_.Write(address, bytes);
  SaveFlash();
}

void InProcessProbe::ResetLoader() {
  firmwareStarted_ = false;
  lastRequest_.clear();
  lastReply_.clear();
}

uint16_t InProcessProbe::LoadedFirmwareVersion() const { return sim::LoadedFirmwareVersion(flash_, config_); }

uint64_t InProcessProbe::Requests(char letter) const {
  const auto it = counters_.requests.find(letter);
  return it == counters_.requests.end() ? 0 : it->second;
}

void InProcessProbe::AnswerOnlyAt(const std::string& dottedAddress) {
  onlyAt_ = socket_.ParseDotted(dottedAddress);
}

void InProcessProbe::SetFaults(const sim::Faults& faults) {
  config_.faults = faults;
  requestsSinceFaults_ = 0;
}

void InProcessProbe::SaveFlash() {
  if (config_.flashFile.empty()) return;
  std::string error;
  if (!flash_.SaveAtomically(config_.flashFile, &error)) {
    ++counters_.saveFailures;
    lastError_ = error;
  }
}

bool InProcessProbe::Reachable() const {
  if (silent_ || unusable_) return false;
  return !onlyAt_ || (socket_.connectedAddress == *onlyAt_ && socket_.connectedPort == kProbePort);
}

std::vector<Bytes> InProcessProbe::Answer(const Bytes& frame) {
  if (!Reachable()) return {};
  const size_t count = frame.size();
  const bool whole = count >= 2 && count - 2 == (size_t{frame[0] & 7u} << 8 | frame[1]);
  if (!whole || firmwareStarted_) {
    ++counters_.framesIgnored;
    return {};
  }
  const int64_t stopAfter = config_.faults.stopAfterRequests;
  if (stopAfter >= 0 && requestsSinceFaults_ >= stopAfter) return {};
  if (frame[0] & kRequestKind) return AnswerRequest(frame);
  if ((frame[0] & kKindBits) == 0 && count == 3 && frame[2] == 0x01) {
    // Sync: a tool starting its link. A fresh sequence begins, so nothing before counts as a repeat.
    ++counters_.syncFrames;
    lastRequest_.clear();
    lastReply_.clear();
    return {{0x00, 0x01, 0x01}};
  }
  if ((frame[0] & kKindBits) == 0 && count == 7 && frame[2] == 0x03) {
    // A speed change means nothing on the network: the speed asked for is answered back.
    ++counters_.speedChanges;
    Bytes answer = frame;
    if (config_.answeredSpeedBps != 0) {
      for (int i = 0; i < 4; ++i)
        answer[3 + i] = static_cast<uint8_t>(config_.answeredSpeedBps >> (24 - 8 * i));
    }
    answer[0] = 0x00;
    return {answer};
  }
  ++counters_.framesIgnored;
  return {};
}

std::vector<Bytes> InProcessProbe::AnswerRequest(const Bytes& frame) {
  ++requestsSinceFaults_;
  ++counters_.transmissions;
  const auto sequence = static_cast<uint8_t>(frame[0] >> 6);
  const char letter = frame.size() > 2 ? static_cast<char>(frame[2]) : '\0';
  ++counters_.requests[letter];
  if (beforeRequest) beforeRequest(letter);
  // The hook may have taken the probe away.
  if (!Reachable()) return {};
  if (frame == lastRequest_ && !lastReply_.empty()) {
    // A retransmission of what was already done: the reply was lost on the way, send it again.
    ++counters_.duplicates;
    return {FrameOf(sequence, lastReply_)};
  }
  sim::LoaderOutcome outcome =
      sim::RunLoaderCommand(std::span<const uint8_t>(frame).subspan(2), flash_, config_);
  // Saved before the reply leaves: whatever the tool saw acknowledged is in the image file.
  if (outcome.flashChanged) SaveFlash();
  lastRequest_ = frame;
  lastReply_ = std::move(outcome.reply);
  if (outcome.startsFirmware) firmwareStarted_ = true;
  return {FrameOf(sequence, lastReply_)};
}

}  // namespace tarnlink::testing
