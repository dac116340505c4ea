#pragma once
// The image header: the first 32 bytes of the firmware region, all fields big-endian.
//   0-3   image marker, programmed last to AA 55 55 AA
//   4-7   flash address      >= 0x100000,   flash address + 4 * words <= 0x400000
//   8-11  memory address     >= 0x40000000, memory address + 4 * words <= 0x41000000
//   12-15 word count
//   16-23 free for the image: our images keep their version number (1 to 255) at 16-17
//   24-27 image kind: its low 16 bits are 1
//   28-31 free
#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnlink {

inline constexpr size_t kImageHeaderBytes = 32;
inline constexpr std::array<uint8_t, 4> kImageMarker{0xAA, 0x55, 0x55, 0xAA};
inline constexpr size_t kImageVersionOffset = 16;  // 16-bit big-endian version of the image

// Whether a header read back from the probe passes the check (sums without wrapping, unsigned).
bool ImageHeaderValid(const uint8_t* header);

}  // namespace tarnlink
