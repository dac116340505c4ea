#pragma once
// Big-endian field writers and readers. Each returns the position just behind its field, so a
// payload is built or taken apart by chaining calls.
#include <cstdint>

namespace tarnlink {

inline uint8_t* PutU8(uint8_t* p, uint8_t value) {
  p[0] = value;
  return p + 1;
}
inline uint8_t* PutBe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
  return p + 2;
}
inline uint8_t* PutBe32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
  return p + 4;
}
inline const uint8_t* GetU8(const uint8_t* p, uint8_t& value) {
  value = p[0];
  return p + 1;
}
inline const uint8_t* GetBe16(const uint8_t* p, uint16_t& value) {
  value = static_cast<uint16_t>((p[0] << 8) | p[1]);
  return p + 2;
}
inline const uint8_t* GetBe32(const uint8_t* p, uint32_t& value) {
  value = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  return p + 4;
}

}  // namespace tarnlink
