#pragma once
// The link frame: a 2-byte header (2-bit sequence number, 3 kind bits, 11-bit payload length)
// and the payload. The same bytes travel on both media. Pure code, shared by the tool's link and
// the simulated probe.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnlink {

inline constexpr size_t kFrameHeaderBytes = 2;
inline constexpr uint8_t kKindRequest = 0x10;  // every request that Link::Transact sends
inline constexpr uint8_t kKindNotice = 0x08;   // the loader's notice frame
inline constexpr uint8_t kKindMask = 0x38;
inline constexpr uint8_t kSequenceMask = 0xC0;

// Header byte 0: the sequence counter's two low bits, the kind bits, length bits 10-8.
constexpr uint8_t FrameByte0(unsigned sequence, uint8_t kind, unsigned payloadLength) {
  return static_cast<uint8_t>(((sequence << 6) & 0xFF) | kind | ((payloadLength >> 8) & 0x07));
}
constexpr uint8_t FrameByte1(unsigned payloadLength) { return static_cast<uint8_t>(payloadLength & 0xFF); }

constexpr unsigned FrameSequence(uint8_t byte0) { return byte0 >> 6; }
constexpr uint8_t FrameKind(uint8_t byte0) { return byte0 & kKindMask; }
constexpr unsigned FramePayloadLength(uint8_t byte0, uint8_t byte1) {
  return (static_cast<unsigned>(byte0 & 0x07) << 8) | byte1;
}

// The notice frame: exactly 3 bytes, 0x08 0x01 and one payload byte of any value.
constexpr bool IsNoticeFrame(const uint8_t* frame, int count) {
  return count == 3 && frame[0] == 0x08 && frame[1] == 0x01;
}

// Start-up frames (sequence 0, kind 0).
inline constexpr std::array<uint8_t, 3> kSyncFrame{0x00, 0x01, 0x01};
inline constexpr int kSyncAnswerBytes = 3;
inline constexpr int kSpeedChangeAnswerBytes = 7;

// The speed-change frame asking the loader to move to speedBps (big-endian).
constexpr std::array<uint8_t, 7> SpeedChangeFrame(uint32_t speedBps) {
  return {0x00,
          0x05,
          0x03,
          static_cast<uint8_t>(speedBps >> 24),
          static_cast<uint8_t>(speedBps >> 16),
          static_cast<uint8_t>(speedBps >> 8),
          static_cast<uint8_t>(speedBps)};
}

// The speed in bytes 3 to 6 of a speed-change frame or of its answer.
constexpr uint32_t SpeedChangeSpeed(const uint8_t* frame) {
  return (static_cast<uint32_t>(frame[3]) << 24) | (static_cast<uint32_t>(frame[4]) << 16) |
         (static_cast<uint32_t>(frame[5]) << 8) | frame[6];
}

}  // namespace tarnlink
