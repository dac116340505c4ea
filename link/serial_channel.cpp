// The serial channel: link frames in byte-stuffed envelopes over a COM port, read one byte at a
// time against the millisecond tick counter, and the start-up that finds the loader's speed.
#include <span>

#include "link/channels.h"
#include "link/envelope.h"
#include "link/frame.h"
#include "link/link.h"
#include "link/link_codes.h"
#include "link/link_delay.h"
#include "platform/serial_port.h"
#include "platform/tick.h"

namespace tarnlink {
namespace {

constexpr uint32_t kOpenSpeedBps = 9600;
constexpr uint32_t kStartupAnswerWaitMs = 200;
constexpr uint32_t kSpeedSettleMs = 300;  // the loader needs this long to change its line speed
constexpr size_t kTopSpeedIndex = kSpeedTable.size() - 1;

}  // namespace

SerialChannel::SerialChannel(SerialPortOpener& ports, TickClock& clock) : ports_(ports), clock_(clock) {}

SerialChannel::~SerialChannel() = default;

bool SerialChannel::Elapsed(uint32_t sinceTick, uint32_t timeoutMs) {
  return clock_.TickCount() - sinceTick > timeoutMs;
}

int SerialChannel::SendSync() { return SendFrame(static_cast<int>(kSyncFrame.size()), kSyncFrame.data()); }

int SerialChannel::ReceiveStartupAnswer(uint8_t* answer) {
  return ReceiveFrame(kMaxFrameBytes, answer, kStartupAnswerWaitMs);
}

// Sets the speed and sends a sync frame; true when an answer of exactly 3 bytes comes back.
bool SerialChannel::SyncAt(uint32_t speedBps, uint8_t* answer) {
  return SetSpeed(speedBps) == 0 && SendSync() == 0 && ReceiveStartupAnswer(answer) == kSyncAnswerBytes;
}

int SerialChannel::Received(const uint8_t* buffer, int count) {
  if (trace_) trace_->FrameReceived(buffer, count);
  return count;
}

int SerialChannel::Open(std::string_view portName) {
  port_.reset();  // a port still open would refuse being opened again
  port_ = ports_.Open(portName);
  if (!port_) return kSerialPortError;
  if (!port_->Configure()) {
    port_.reset();
    return kSerialPortError;
  }
  speedBps_ = kOpenSpeedBps;
  return 0;
}

void SerialChannel::Close() { port_.reset(); }

int SerialChannel::SetSpeed(uint32_t speedBps) {
  // The speed is noted only once the line took it: the reply time-out must follow the real line.
  if (!port_ || !port_->SetSpeed(speedBps)) return kSerialPortError;
  speedBps_ = speedBps;
  return 0;
}

int SerialChannel::Write(int length, const uint8_t* bytes) {
  if (length < 0 || !port_) return kSerialWriteFailed;
  const int written = port_->Write(bytes, static_cast<size_t>(length));
  if (written < 0) {
    port_->ClearError();
    return kSerialWriteFailed;
  }
  return written < length ? kSerialWriteFailed : 0;
}

int SerialChannel::ReadByte(uint8_t* byte, uint32_t timeoutMs) {
  // Without an open port nothing can be read, nor any error state cleared.
  if (!port_) return kSerialClearFailed;
  if (port_->ReadByte(byte) == 1) return 0;
  const uint32_t start = clock_.TickCount();
  for (;;) {
    if (!port_->ClearError()) return kSerialClearFailed;
    if (Elapsed(start, timeoutMs)) return kSerialTimeout;
    if (port_->ReadByte(byte) == 1) return 0;
  }
}

int SerialChannel::SendFrame(int length, const uint8_t* frame) {
  if (length < 0 || length > kMaxFrameBytes) return kSerialWriteFailed;
  if (trace_) trace_->FrameSent(frame, static_cast<size_t>(length));
  uint8_t envelope[MaxEnvelopeBytes(kMaxFrameBytes)];
  const size_t bytes = EncodeEnvelope(std::span(frame, static_cast<size_t>(length)), envelope);
  return Write(static_cast<int>(bytes), envelope);
}
int SerialChannel::ReceiveFrame(int capacity, uint8_t* buffer, uint32_t timeoutMs) {
  EnvelopeDecoder decoder(buffer, capacity > 0 ? static_cast<size_t>(capacity) : 0);
  // While hunting, noise and failed reads are skipped. A line that never stops sending noise, or
  // a port whose error state can no longer be cleared, would keep the hunt going for ever, so the
  // hunt as a whole also ends once the time-out has passed since it began. It never ends between
  // a DLE and the byte after it: that DLE may begin the reply itself, arriving just in time.
  const uint32_t huntStart = clock_.TickCount();
  for (;;) {
    uint8_t byte = 0;
    const int rc = ReadByte(&byte, timeoutMs);
    if (rc == kSerialTimeout) return Received(buffer, rc);
    if (rc != 0) {
      if (!decoder.Hunting()) return Received(buffer, rc);
      decoder.NoteReadError();
    } else {
      const auto step = decoder.Feed(byte);
      if (step != EnvelopeDecoder::Step::kMore) return Received(buffer, decoder.Result());
    }
    if (decoder.Hunting() && !decoder.StartPending() && Elapsed(huntStart, timeoutMs)) {
      return Received(buffer, kSerialTimeout);
    }
  }
}

int SerialChannel::Startup(uint32_t wantedSpeedBps, const StartupStop& stop) {
  uint8_t answer[kMaxFrameBytes];
  if (stop && stop()) return kNoAnswer;
  // A port that cannot take 115200 bit/s limits the search and the wanted speed to 57600.
  size_t topIndex = kTopSpeedIndex;
  if (SetSpeed(kSpeedTable[kTopSpeedIndex]) != 0) topIndex = kTopSpeedIndex - 1;
  if (wantedSpeedBps > kSpeedTable[topIndex]) wantedSpeedBps = kSpeedTable[topIndex];

  // The loader may already listen at the wanted speed.
  if (SyncAt(wantedSpeedBps, answer)) return 0;

  // Search upward for the speed at which it listens.
  bool found = false;
  for (size_t i = 0; i <= topIndex && !found; ++i) {
    if (stop && stop()) return kNoAnswer;
    const bool ready = SetSpeed(kSpeedTable[i]) == 0 && Write(2, kSearchFiller) == 0;
    LinkDelay(clock_, kSpeedSettleMs);
    found = ready && SendSync() == 0 && ReceiveStartupAnswer(answer) == kSyncAnswerBytes;
  }
  if (!found) return kNoAnswer;

  // Ask it to move to the wanted speed; its answer names the speed it will really use.
  const auto change = SpeedChangeFrame(wantedSpeedBps);
  if (SendFrame(static_cast<int>(change.size()), change.data()) != 0 ||
      ReceiveStartupAnswer(answer) != kSpeedChangeAnswerBytes) {
    return kSerialPortError;
  }
  LinkDelay(clock_, kSpeedSettleMs);
  return SyncAt(SpeedChangeSpeed(answer), answer) ? 0 : kNoAnswer;
}

}  // namespace tarnlink
