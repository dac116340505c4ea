#pragma once
// The CRC-16/ARC worked out bit by bit, as it is defined, to check the table-driven one and the
// CRC that the boot-sector check reports against.
#include <cstdint>
#include <vector>

namespace tarnlink::testing {

inline uint16_t Crc16ArcBitwise(const std::vector<uint8_t>& data, uint16_t crc = 0) {
  for (uint8_t b : data) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// The CRC the check shows for these first 192 KB of flash: bytes 32 to 39 count as zeros.
inline uint16_t ExpectedCheckCrc(std::vector<uint8_t> first192Kb) {
  for (size_t i = 32; i < 40; ++i) first192Kb[i] = 0;
  return Crc16ArcBitwise(first192Kb);
}

}  // namespace tarnlink::testing
