/*
 * Turns fuzz input bytes into what the scripted serial line and fake socket deliver. Both media
 * share one Script and one LastRequest: each frame or datagram the link sends is kept as the last
 * request, so ScriptedReply can answer with its sequence bits. While opening is set, a sync-sized
 * frame is answered at once with the sync answer. Each Refill turns the next script bytes into one
 * queued event and returns false once the script is used up.
 */
#include "fuzz/scripted_medium.h"

#include <algorithm>

#include "link/channels.h"
#include "link/frame.h"
#include "link/link.h"

namespace tarnlink::fuzz {
namespace {

// The silence that FE 00 queues and the wait of an empty read share this length.
constexpr uint32_t kSilentReadMs = 110;

const testing::Bytes kSyncAnswer(kSyncFrame.begin(), kSyncFrame.end());

}  // namespace

std::vector<uint8_t> ScriptedReply(const LastRequest& last, Script& script, size_t payloadBytes) {
  // Before any request is sent, the sequence is 0.
  const unsigned sequence = last.frame.empty() ? 0 : FrameSequence(last.frame[0]);
  // The cap keeps the header plus payload within kMaxFrameBytes; payload bytes past the end of the
  // script read as 0.
  payloadBytes = std::min<size_t>(payloadBytes, kMaxFrameBytes - kFrameHeaderBytes);
  std::vector<uint8_t> frame{FrameByte0(sequence, 0, static_cast<unsigned>(payloadBytes)),
                             FrameByte1(static_cast<unsigned>(payloadBytes))};
  for (size_t i = 0; i < payloadBytes; ++i) frame.push_back(script.Next());
  return frame;
}

FuzzSerialPort::FuzzSerialPort(Script& script, LastRequest& last, testing::VirtualClock& clock)
    : ScriptedSerialPort(&clock), script_(script), last_(last) {
  listenBps = 0;
  takesAnySpeed = true;
  emptyReadMs = kSilentReadMs;
}

bool FuzzSerialPort::Refill() {
  if (script_.Empty()) return false;
  const uint8_t b = script_.Next();
  // FD n: the next byte is the payload length, and that many script bytes follow as the reply
  // payload.
  if (b == 0xFD) {
    QueueFrame(ScriptedReply(last_, script_, script_.Next()));
    return true;
  }
  if (b != 0xFE) {
    QueueBytes({b});
    return true;
  }
  // An FE at the very end of the script reads x as 0, so it becomes a silent read.
  const uint8_t x = script_.Next();
  switch (x) {
    case 0:
      QueueSilence(kSilentReadMs);
      break;
    case 1:
      QueueReadError();
      break;
    case 2:
      // Both flags are one-shot: the overridden ClearError and Write reset them on the first call
      // that uses them.
      failClear_ = true;
      break;
    case 3:
      failWrite_ = true;
      break;
    default:
      QueueBytes({0xFE, x});
      break;
  }
  return true;
}

int FuzzSerialPort::Write(const uint8_t* bytes, size_t length) {
  if (failWrite_) {
    failWrite_ = false;
    return -1;
  }
  return ScriptedSerialPort::Write(bytes, length);
}

// Keep the frame as the last request, and answer sync frames while opening.
void FuzzSerialPort::OnFrame(const testing::Bytes& frame) {
  last_.frame = frame;
  // Any frame of the sync frame's size counts as a sync here; queued bytes are dropped so the sync
  // answer is the next thing read.
  if (opening && frame.size() == kSyncFrame.size()) {
    ClearQueue();
    QueueFrame(kSyncAnswer);
  }
}

bool FuzzSerialPort::ClearError() {
  if (failClear_) {
    failClear_ = false;
    return false;
  }
  return ScriptedSerialPort::ClearError();
}

FuzzUdpSocket::FuzzUdpSocket(Script& script, LastRequest& last, testing::VirtualClock& clock)
    : FakeUdpSocket(&clock), script_(script), last_(last) {
  SetResponder([this](const testing::Bytes& datagram) {
    last_.frame = datagram;
    if (opening && datagram.size() == kSyncFrame.size()) return std::vector<testing::Bytes>{kSyncAnswer};
    return std::vector<testing::Bytes>{};
  });
}

uint32_t FuzzUdpSocket::ParseDotted(const std::string& text) {
  // Each name asked for is recorded so that a harness can check which address the link resolved.
  resolved.push_back(text);
  return text == "no-such-host" ? kNoAddress : 0x0100007F;
}

bool FuzzUdpSocket::Refill() {
  if (script_.Empty()) return false;
  const uint8_t c = script_.Next();
  switch (c % 4) {
    case 0:
      QueueSilentWait();
      break;
    case 1:
      QueueFailedWait();
      break;
    case 2: {
      // With c & 0x80 a high byte follows, e.g. 0x82 0x10 0x01 gives n = 16 + 256 = 272; a
      // datagram cut short by the end of the script is queued short.
      size_t n = script_.Next();
      if (c & 0x80) n += 256 * script_.Next();
      testing::Bytes datagram;
      for (size_t i = 0; i < n && !script_.Empty(); ++i) datagram.push_back(script_.Next());
      Queue(std::move(datagram));
      break;
    }
    default:
      // c % 4 == 3: a reply to the last request, with the next byte as its payload length.
      Queue(ScriptedReply(last_, script_, script_.Next()));
      break;
  }
  return true;
}

}  // namespace tarnlink::fuzz
