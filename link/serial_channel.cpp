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

SerialPort* g_portOverride = nullptr;
uint32_t g_speedBps = 9600;  // the line speed last set; the reply time-out depends on it

constexpr uint32_t kOpenSpeedBps = 9600;
constexpr uint32_t kStartupAnswerWaitMs = 200;
constexpr uint32_t kSpeedSettleMs = 300;  // the loader needs this long to change its line speed
constexpr size_t kTopSpeedIndex = kSpeedTable.size() - 1;

SerialPort& Port() { return g_portOverride ? *g_portOverride : SystemSerialPort(); }

bool Elapsed(uint32_t sinceTick, uint32_t timeoutMs) { return TickCount() - sinceTick > timeoutMs; }

int SendSync() { return SerialSendFrame(static_cast<int>(kSyncFrame.size()), kSyncFrame.data()); }

int ReceiveStartupAnswer(uint8_t* answer) { return SerialReceiveFrame(kMaxFrameBytes, answer, kStartupAnswerWaitMs); }

// Sets the speed and sends a sync frame; true when an answer of exactly 3 bytes comes back.
bool SyncAt(uint32_t speedBps, uint8_t* answer) {
  return SerialSetSpeed(speedBps) == 0 && SendSync() == 0 && ReceiveStartupAnswer(answer) == kSyncAnswerBytes;
}

int Received(const uint8_t* buffer, int count) {
  TraceFrameReceived(buffer, count);
  return count;
}

}  // namespace

void SerialUsePort(SerialPort* port) { g_portOverride = port; }

int SerialOpen(std::string_view portName) {
  if (!Port().Open(portName)) return kSerialPortError;
  if (!Port().Configure()) {
    Port().Close();
    return kSerialPortError;
  }
  g_speedBps = kOpenSpeedBps;
  return 0;
}

void SerialClose() { Port().Close(); }

int SerialSetSpeed(uint32_t speedBps) {
  // The speed is noted only once the line took it: the reply time-out must follow the real line.
  if (!Port().SetSpeed(speedBps)) return kSerialPortError;
  g_speedBps = speedBps;
  return 0;
}

uint32_t SerialCurrentSpeed() { return g_speedBps; }

int SerialWrite(int length, const uint8_t* bytes) {
  if (length < 0) return kSerialWriteFailed;
  const int written = Port().Write(bytes, static_cast<size_t>(length));
  if (written < 0) {
    Port().ClearError();
    return kSerialWriteFailed;
  }
  return written < length ? kSerialWriteFailed : 0;
}

int SerialReadByte(uint8_t* byte, uint32_t timeoutMs) {
  if (Port().ReadByte(byte) == 1) return 0;
  const uint32_t start = TickCount();
  for (;;) {
    if (!Port().ClearError()) return kSerialClearFailed;
    if (Elapsed(start, timeoutMs)) return kSerialTimeout;
    if (Port().ReadByte(byte) == 1) return 0;
  }
}

int SerialSendFrame(int length, const uint8_t* frame) {
  if (length < 0 || length > kMaxFrameBytes) return kSerialWriteFailed;
  TraceFrameSent(frame, static_cast<size_t>(length));
  uint8_t envelope[MaxEnvelopeBytes(kMaxFrameBytes)];
  const size_t bytes = EncodeEnvelope(std::span(frame, static_cast<size_t>(length)), envelope);
  return SerialWrite(static_cast<int>(bytes), envelope);
}

int SerialReceiveFrame(int capacity, uint8_t* buffer, uint32_t timeoutMs) {
  EnvelopeDecoder decoder(buffer, capacity > 0 ? static_cast<size_t>(capacity) : 0);
  // While hunting, noise and failed reads are skipped. A line that never stops sending noise, or
  // a port whose error state can no longer be cleared, would keep the hunt going for ever, so the
  // hunt as a whole also ends once the time-out has passed since it began. It never ends between
  // a DLE and the byte after it: that DLE may begin the reply itself, arriving just in time.
  const uint32_t huntStart = TickCount();
  for (;;) {
    uint8_t byte = 0;
    const int rc = SerialReadByte(&byte, timeoutMs);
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

int SerialStartup(uint32_t wantedSpeedBps) {
  uint8_t answer[kMaxFrameBytes];
  // A port that cannot take 115200 bit/s limits the search and the wanted speed to 57600.
  size_t topIndex = kTopSpeedIndex;
  if (SerialSetSpeed(kSpeedTable[kTopSpeedIndex]) != 0) topIndex = kTopSpeedIndex - 1;
  if (wantedSpeedBps > kSpeedTable[topIndex]) wantedSpeedBps = kSpeedTable[topIndex];

  // The loader may already listen at the wanted speed.
  if (SyncAt(wantedSpeedBps, answer)) return 0;

  // Search upward for the speed at which it listens.
  bool found = false;
  for (size_t i = 0; i <= topIndex && !found; ++i) {
    const bool ready = SerialSetSpeed(kSpeedTable[i]) == 0 && SerialWrite(2, kSearchFiller) == 0;
    LinkDelay(kSpeedSettleMs);
    found = ready && SendSync() == 0 && ReceiveStartupAnswer(answer) == kSyncAnswerBytes;
  }
  if (!found) return kNoAnswer;

  // Ask it to move to the wanted speed; its answer names the speed it will really use.
  const auto change = SpeedChangeFrame(wantedSpeedBps);
  if (SerialSendFrame(static_cast<int>(change.size()), change.data()) != 0 ||
      ReceiveStartupAnswer(answer) != kSpeedChangeAnswerBytes) {
    return kSerialPortError;
  }
  LinkDelay(kSpeedSettleMs);
  return SyncAt(SpeedChangeSpeed(answer), answer) ? 0 : kNoAnswer;
}

}  // namespace tarnlink
