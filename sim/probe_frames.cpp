// What the simulated probe does with each link frame it receives: the start-up frames, the
// request frames with their sequence bits, the notice frame while busy, and the seeded faults.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

#include "sim/loader_core.h"
#include "sim/probe_impl.h"

namespace tarnlink::sim {
namespace {

constexpr uint8_t kRequestKind = 0x10;
constexpr uint8_t kKindBits = 0x38;
constexpr uint8_t kNoticeKind = 0x08;
constexpr size_t kMaxLengthField = 0x7FF;

std::vector<uint8_t> FrameOf(uint8_t sequence, size_t lengthField, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame{static_cast<uint8_t>(sequence << 6 | ((lengthField >> 8) & 7)),
                             static_cast<uint8_t>(lengthField)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool SamePeer(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

SimProbe::Impl::Impl(ProbeConfig c)
    : config(std::move(c)), rng(config.faults.seed), lineSpeedBps(config.startSpeedBps) {}

bool SimProbe::Impl::Roll(double rate) {
  if (rate <= 0) return false;
  // 53 random bits as a fraction: the same seed gives the same faults on every platform.
  return static_cast<double>(rng() >> 11) * 0x1.0p-53 < rate;
}

void SimProbe::Impl::Log(std::string line) {
  if (config.verbose) logLines.push_back(std::move(line));
}

void SimProbe::Impl::SaveFlash() {
  if (config.flashFile.empty()) return;
  std::string error;
  if (!flash.SaveAtomically(config.flashFile, &error)) {
    ++counters.saveFailures;
    lastError = error;
    Log("flash image not saved: " + error);
  }
}

void SimProbe::Impl::BackToLoader() {
  firmwareStarted = false;
  resetAt.reset();
  busyUntil = {};
  lineSpeedBps = config.startSpeedBps;
  scheduled.clear();
  for (auto& medium : media) {
    medium->out.clear();
    medium->decoder.Reset();
    medium->lastRequest.clear();
    medium->lastReply.clear();
  }
}

void SimProbe::Impl::HandleFrame(Medium& medium, const sockaddr_in& peer, const uint8_t* bytes, size_t count,
                                 Clock::time_point now) {
  const bool whole = count >= 2 && count - 2 == (size_t{bytes[0] & 7u} << 8 | bytes[1]);
  if (!whole || firmwareStarted) {
    ++counters.framesIgnored;
    return;
  }
  if (config.faults.stopAfterRequests >= 0 && requestsSinceFaults >= config.faults.stopAfterRequests) return;
  if (bytes[0] & kRequestKind) return HandleRequest(medium, peer, bytes, count, now);
  if ((bytes[0] & kKindBits) != 0) {
    ++counters.framesIgnored;
    return;
  }
  if (count == 3 && bytes[2] == 0x01) {
    // Sync: a tool starting its link. A fresh sequence begins, so nothing before counts as a repeat.
    ++counters.syncFrames;
    medium.lastRequest.clear();
    medium.lastReply.clear();
    Log(medium.name + ": sync" +
        (medium.kind == Medium::Kind::kPty ? " at " + std::to_string(lineSpeedBps) + " bit/s"
                                           : std::string()));
    SendFrame(medium, peer, {0x00, 0x01, 0x01});
  } else if (count == 7 && bytes[2] == 0x03) {
    ++counters.speedChanges;
    const uint32_t wanted = Be32(bytes + 3);
    const uint32_t answered = config.answeredSpeedBps != 0 ? config.answeredSpeedBps : wanted;
    Log(medium.name + ": speed change to " + std::to_string(wanted) + ", answered " +
        std::to_string(answered));
    std::vector<uint8_t> answer{0x00,
                                0x05,
                                0x03,
                                static_cast<uint8_t>(answered >> 24),
                                static_cast<uint8_t>(answered >> 16),
                                static_cast<uint8_t>(answered >> 8),
                                static_cast<uint8_t>(answered)};
    // The loader moves to the new speed once its answer has left at the old one.
    SendFrame(medium, peer, answer, medium.kind == Medium::Kind::kPty ? answered : 0);
  } else {
    ++counters.framesIgnored;
  }
}

void SimProbe::Impl::HandleRequest(Medium& medium, const sockaddr_in& peer, const uint8_t* bytes,
                                   size_t count, Clock::time_point now) {
  const Faults& faults = config.faults;
  ++requestsSinceFaults;
  const uint8_t sequence = bytes[0] >> 6;
  const char letter = count > 2 ? static_cast<char>(bytes[2]) : '\0';
  // Built only for the verbose log: every request would otherwise pay for a line nobody reads.
  const std::string where =
      Verbose() ? medium.name + " seq " + std::to_string(sequence) + ": " : std::string();
  if (Roll(faults.dropRequests)) {
    ++counters.requestsDropped;
    if (Verbose()) Log(where + "request dropped");
    return;
  }
  ++counters.transmissions;
  ++counters.requests[letter];
  const std::span<const uint8_t> request(bytes, count);
  const bool repeat =
      std::equal(request.begin(), request.end(), medium.lastRequest.begin(), medium.lastRequest.end()) &&
      SamePeer(peer, medium.lastPeer);
  if (repeat) ++counters.duplicates;
  if (now < busyUntil) {
    ++counters.noticesSent;
    if (Verbose()) Log(where + "busy: notice");
    SendFrame(medium, peer, {kNoticeKind, 0x01, static_cast<uint8_t>(letter)});
    return;
  }
  const auto delay = [&](char c) {
    const auto it = faults.commandDelayMs.find(c);
    return std::chrono::milliseconds(it == faults.commandDelayMs.end() ? 0 : it->second);
  };
  if (Roll(faults.notices)) {
    ++counters.noticesSent;
    SendFrame(medium, peer, {kNoticeKind, 0x01, static_cast<uint8_t>(letter)});
  }
  if (repeat && !medium.lastReply.empty()) {
    // A retransmission of what was already done: the reply was lost on the way, send it again.
    if (Verbose()) Log(where + "repeated request, reply sent again");
    SendReply(medium, peer, sequence, medium.lastReply, now + std::chrono::milliseconds(faults.replyDelayMs));
    return;
  }
  LoaderOutcome outcome = RunLoaderCommand(request.subspan(2), flash, config);
  // Saved before the reply leaves: whatever the tool saw acknowledged is in the image file.
  if (outcome.flashChanged) SaveFlash();
  if (Verbose()) Log(where + outcome.description);
  // Assigned in place: the buffers kept from the previous request are reused.
  medium.lastRequest.assign(request.begin(), request.end());
  medium.lastReply.swap(outcome.reply);
  medium.lastPeer = peer;
  const auto working = delay(letter);
  busyUntil = now + working;
  SendReply(medium, peer, sequence, medium.lastReply,
            now + working + std::chrono::milliseconds(faults.replyDelayMs));
  if (outcome.startsFirmware) {
    firmwareStarted = true;
    if (config.resetAfterQuitMs > 0)
      resetAt = now + working + std::chrono::milliseconds(config.resetAfterQuitMs);
  }
}

void SimProbe::Impl::SendReply(Medium& medium, const sockaddr_in& peer, uint8_t sequence,
                               const std::vector<uint8_t>& payload, Clock::time_point due) {
  const Faults& faults = config.faults;
  if (Roll(faults.dropReplies)) {
    ++counters.repliesDropped;
    Log(medium.name + ": reply dropped");
    return;
  }
  if (Roll(faults.staleSequence)) sequence = (sequence + 3) & 3;
  size_t lengthField = payload.size();
  if (Roll(faults.wrongLength))
    lengthField = lengthField < kMaxLengthField ? lengthField + 1 : lengthField - 1;
  ScheduledFrame item{due, &medium, peer, FrameOf(sequence, lengthField, payload)};
  if (due <= Clock::now()) {
    SendFrame(medium, peer, item.frame);
  } else {
    scheduled.push_back(std::move(item));
  }
}

void SimProbe::Impl::SendFrame(Medium& medium, const sockaddr_in& peer, const std::vector<uint8_t>& frame,
                               uint32_t speedAfterBps) {
  if (medium.kind == Medium::Kind::kUdp) {
    ::sendto(medium.fd, frame.data(), frame.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&peer),
             sizeof peer);
    return;
  }
  std::vector<uint8_t> envelope = EncodeEnvelope(frame);
  // An idle line starts sending now; a busy one carries on after what it holds.
  if (medium.out.empty()) medium.nextByteAt = std::max(medium.nextByteAt, Clock::now());
  for (size_t i = 0; i < envelope.size(); ++i) {
    uint8_t byte = envelope[i];
    if (Roll(config.faults.corruptBytes)) byte ^= static_cast<uint8_t>(1u << (rng() % 8));
    medium.out.push_back({byte, i + 1 == envelope.size() ? speedAfterBps : 0});
  }
  // A tool that never reads must not make the probe hoard its replies.
  constexpr size_t kMaxQueuedBytes = 1 << 16;
  while (medium.out.size() > kMaxQueuedBytes) {
    if (medium.out.front().speedAfterBps != 0) lineSpeedBps = medium.out.front().speedAfterBps;
    medium.out.pop_front();
  }
}

}  // namespace tarnlink::sim
