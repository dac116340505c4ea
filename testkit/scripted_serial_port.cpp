/*
 * Scripts a serial port for link tests on the virtual clock. Write decodes the envelopes the
 * channel sends and passes each frame to OnFrame, whose default loader queues answers into inbox_.
 * ReadByte drains inbox_, calling Refill when it runs empty, and advances the clock for silence,
 * errors and noise. ClockedSerialPort forwards to the real system ports and only adds clock time
 * for empty reads.
 */
#include "testkit/scripted_serial_port.h"

#include <algorithm>

#include "link/channels.h"
#include "link/frame.h"

namespace tarnlink::testing {

ScriptedSerialPort::ScriptedSerialPort(VirtualClock* clock) : clock_(clock) {}

// With media, install_ puts the port and the clock behind it; the other constructor installs
// nothing.
ScriptedSerialPort::ScriptedSerialPort(VirtualClock* clock, SwitchedMedia& media)
    : clock_(clock), install_(&media, this, nullptr, clock) {}

bool ScriptedSerialPort::OpenPort(std::string_view name) {
  openedName = std::string(name);
  if (failOpen) return false;
  ++opens;
  open_ = true;
  return true;
}

bool ScriptedSerialPort::Configure() {
  if (failConfigure) return false;
  // Each successful Configure resets the speed to 9600, whatever was set before.
  speedBps_ = 9600;
  return true;
}

bool ScriptedSerialPort::SetSpeed(uint32_t speedBps) {
  speedsTried.push_back(speedBps);
  const bool known =
      takesAnySpeed || std::find(kSpeedTable.begin(), kSpeedTable.end(), speedBps) != kSpeedTable.end();
  // A refused speed is still recorded in speedsTried and leaves speedBps_ unchanged.
  if (!known || refusedBps.count(speedBps)) return false;
  speedBps_ = speedBps;
  return true;
}

int ScriptedSerialPort::ReadByte(uint8_t* byte) {
  if (failReads) {
    // Each failing read costs 1 ms, so the channel's waits still run out.
    if (clock_) clock_->Advance(1);
    return -1;
  }
  // Refill is asked again as long as it reports work and the queue stays empty.
  while (inbox_.empty() && Refill()) {
  }
  if (!inbox_.empty()) {
    const int next = inbox_.front();
    inbox_.pop_front();
    if (next == kReadError) return -1;
    // kReadError (-1) is checked first, so only values from -2 down are silence. QueueSilence(50)
    // stores -52, and -2 - (-52) gives back 50 ms.
    if (next <= kSilenceBase) {
      if (clock_) clock_->Advance(static_cast<uint32_t>(kSilenceBase - next));
      return 0;
    }
    *byte = static_cast<uint8_t>(next);
    return 1;
  }
  if (endlessNoise >= 0) {
    // Each noise byte costs 1 ms, so a search through noise still ends by time.
    if (clock_) clock_->Advance(1);
    *byte = static_cast<uint8_t>(endlessNoise);
    return 1;
  }
  if (clock_) clock_->Advance(emptyReadMs);
  return 0;
}

int ScriptedSerialPort::Write(const uint8_t* bytes, size_t length) {
  // Every write is recorded with its time and speed, even one that then fails.
  writes.push_back({Bytes(bytes, bytes + length), clock_ ? clock_->Now() : 0, speedBps_});
  if (failWrites) return -1;
  for (size_t i = 0; i < length; ++i) {
    if (decoder_.Feed(bytes[i]) == EnvelopeDecoder::Step::kFrame) {
      const Bytes frame(decoded_, decoded_ + decoder_.Result());
      frames.push_back(frame);
      OnFrame(frame);
    }
  }
  // All bytes were decoded, yet the count reported is shortWriteBy fewer, never below 0.
  return std::max(0, static_cast<int>(length) - shortWriteBy);
}

void ScriptedSerialPort::OnFrame(const Bytes& frame) {
  // With listenBps 0 no speed matches, so nothing is ever answered.
  if (listenBps != 0 && speedBps_ == listenBps) Answer(frame);
}

void ScriptedSerialPort::Answer(const Bytes& frame) {
  if (frame == Bytes(kSyncFrame.begin(), kSyncFrame.end())) {
    QueueFrame({0x00, 0x01, 0x01});
    return;
  }
  if (frame.size() == 7 && frame[0] == 0x00 && frame[1] == 0x05 && frame[2] == 0x03) {
    const uint32_t next = speedChangeAnswerBps ? speedChangeAnswerBps : SpeedChangeSpeed(frame.data());
    const auto answer = SpeedChangeFrame(next);
    // The answer is cut to speedChangeAnswerBytes, and listenBps moves to the named speed. Later
    // frames are answered only once the port is set to that speed.
    QueueFrame(
        Bytes(answer.begin(), answer.begin() + std::min<size_t>(answer.size(), speedChangeAnswerBytes)));
    listenBps = next;
    return;
  }
  if (responder) {
    for (const auto& reply : responder(frame)) QueueFrame(reply);
  }
}

bool ScriptedSerialPort::ClearError() {
  ++clears;
  return !failClear;
}

void ScriptedSerialPort::Close() {
  ++closes;
  open_ = false;
}

ClockedSerialPort::ClockedSerialPort(VirtualClock& clock, SwitchedMedia& media)
    : ForwardingSerialPort(systemPorts), clock_(clock), install_(&media, this, nullptr, &clock) {}

int ClockedSerialPort::ReadByte(uint8_t* byte) {
  const int got = ForwardingSerialPort::ReadByte(byte);
  // Only empty reads cost time (110 ms); errors and bytes leave the clock as it is.
  if (got == 0) clock_.Advance(110);
  return got;
}

}  // namespace tarnlink::testing
