#include "fuzz/scripted_medium.h"

#include <algorithm>
#include <cstring>

#include "link/channels.h"
#include "link/envelope.h"
#include "link/frame.h"
#include "link/link.h"
#include "platform/tick.h"

namespace tarnlink::fuzz {
namespace {

uint32_t g_nowMs = 0;

// Every look at the clock moves it on a little, so that even a wait that only spins ends.
uint32_t VirtualTicks(void*) { return ++g_nowMs; }

constexpr uint32_t kSilentReadMs = 110;

}  // namespace

void AdvanceClockMs(uint32_t ms) { g_nowMs += ms; }

std::vector<uint8_t> ScriptedReply(const LastRequest& last, Script& script, size_t payloadBytes) {
  const unsigned sequence = last.frame.empty() ? 0 : FrameSequence(last.frame[0]);
  payloadBytes = std::min<size_t>(payloadBytes, kMaxFrameBytes - kFrameHeaderBytes);
  std::vector<uint8_t> frame{FrameByte0(sequence, 0, static_cast<unsigned>(payloadBytes)),
                             FrameByte1(static_cast<unsigned>(payloadBytes))};
  for (size_t i = 0; i < payloadBytes; ++i) frame.push_back(script.Next());
  return frame;
}

int ScriptedSerialPort::ReadByte(uint8_t* byte) {
  if (pendingPos_ < pending_.size()) {
    *byte = pending_[pendingPos_++];
    return 1;
  }
  if (script_.Empty()) {
    AdvanceClockMs(kSilentReadMs);
    return 0;
  }
  const uint8_t b = script_.Next();
  if (b == 0xFD) {
    const std::vector<uint8_t> reply = ScriptedReply(last_, script_, script_.Next());
    pending_ = EncodeEnvelope(reply);
    pendingPos_ = 0;
    return ReadByte(byte);
  }
  if (b == 0xFE) {
    const uint8_t x = script_.Next();
    switch (x) {
      case 0: AdvanceClockMs(kSilentReadMs); return 0;
      case 1: return -1;
      case 2: failClear_ = true; return ReadByte(byte);
      case 3: failWrite_ = true; return ReadByte(byte);
      default:
        pending_ = {x};
        pendingPos_ = 0;
        *byte = 0xFE;
        return 1;
    }
  }
  *byte = b;
  return 1;
}

int ScriptedSerialPort::Write(const uint8_t* bytes, size_t length) {
  if (failWrite_) {
    failWrite_ = false;
    return -1;
  }
  // Keep the frame inside the envelope as the last request, and answer sync frames while opening.
  std::vector<uint8_t> frame(length);
  EnvelopeDecoder decoder(frame.data(), frame.size());
  for (size_t i = 0; i < length; ++i) {
    if (decoder.Feed(bytes[i]) == EnvelopeDecoder::Step::kFrame) {
      frame.resize(static_cast<size_t>(decoder.Result()));
      last_.frame = frame;
      if (opening && frame.size() == kSyncFrame.size()) {
        pending_ = EncodeEnvelope(kSyncFrame);
        pendingPos_ = 0;
      }
      break;
    }
  }
  return static_cast<int>(length);
}

bool ScriptedSerialPort::ClearError() {
  if (failClear_) {
    failClear_ = false;
    return false;
  }
  return true;
}

int ScriptedUdpSocket::Send(const uint8_t* bytes, size_t length) {
  last_.frame.assign(bytes, bytes + length);
  if (opening && length == kSyncFrame.size()) {
    datagram_.assign(kSyncFrame.begin(), kSyncFrame.end());
    ready_ = true;
  }
  return static_cast<int>(length);
}

int ScriptedUdpSocket::WaitReadable(long seconds, long microseconds) {
  if (ready_) return 1;
  const uint32_t waitMs = static_cast<uint32_t>(seconds * 1000 + microseconds / 1000);
  if (script_.Empty()) {
    AdvanceClockMs(waitMs);
    return 0;
  }
  const uint8_t c = script_.Next();
  switch (c % 4) {
    case 0: AdvanceClockMs(waitMs); return 0;
    case 1: return -1;
    case 2: {
      size_t n = script_.Next();
      if (c & 0x80) n += 256 * script_.Next();
      datagram_.clear();
      for (size_t i = 0; i < n && !script_.Empty(); ++i) datagram_.push_back(script_.Next());
      break;
    }
    default: datagram_ = ScriptedReply(last_, script_, script_.Next()); break;
  }
  ready_ = true;
  return 1;
}

int ScriptedUdpSocket::Receive(uint8_t* buffer, size_t capacity) {
  ready_ = false;
  if (datagram_.size() > capacity) return -1;
  std::copy(datagram_.begin(), datagram_.end(), buffer);
  return static_cast<int>(datagram_.size());
}

ScriptedMedia::ScriptedMedia(const uint8_t* data, size_t size) : script(data, size) {
  SetTickSource(VirtualTicks, nullptr);
}

ScriptedMedia::~ScriptedMedia() {
  link.Close();
  ResetTickSource();
}

}  // namespace tarnlink::fuzz
