/*
 * Folds byte runs into a CRC-16 through a compile-time 256-entry table, and tests whether a block
 * is all 0xFF, as erased flash reads.
 */
#include <array>

#include "loader/flash_ops.h"

namespace tarnlink {

namespace {

constexpr uint16_t kCrc16ArcPolynomial = 0xA001;  // 0x8005 reflected
constexpr uint8_t kErasedByte = 0xFF;

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ kCrc16ArcPolynomial)
                      : static_cast<uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

}  // namespace

uint16_t Crc16Update(uint16_t length, const uint8_t* data, uint16_t crc) {
  for (uint16_t i = 0; i < length; ++i) {
    // Passing the previous result back in as crc continues one CRC across blocks, as the
    // boot-sector check does from 0.
    crc = static_cast<uint16_t>(kCrc16Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  }
  return crc;
}

bool IsErasedBlock(uint16_t length, const uint8_t* data) {
  for (uint16_t i = 0; i < length; ++i) {
    // A zero length returns true.
    if (data[i] != kErasedByte) return false;
  }
  return true;
}

}  // namespace tarnlink
