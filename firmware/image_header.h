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

// The header's fields and the check's verdict on each, so that whoever shows a header shows the
// same verdicts the programming sequence acts on. The sums are taken without wrapping (unsigned,
// 64 bits): a huge word count must not wrap round to a small image.
struct ImageHeaderCheck {
  uint32_t marker = 0;
  uint32_t flashAddress = 0;
  uint32_t memoryAddress = 0;
  uint32_t wordCount = 0;
  uint16_t version = 0;
  uint32_t kind = 0;
  uint64_t flashEnd = 0;   // flash address + 4 * words
  uint64_t memoryEnd = 0;  // memory address + 4 * words
  bool flashAddressOk = false;
  bool memoryAddressOk = false;
  bool flashEndOk = false;
  bool memoryEndOk = false;
  bool kindOk = false;
  bool Valid() const { return flashAddressOk && memoryAddressOk && flashEndOk && memoryEndOk && kindOk; }
};

ImageHeaderCheck CheckImageHeader(const uint8_t* header);

// Whether a header read back from the probe passes the check.
bool ImageHeaderValid(const uint8_t* header);

}  // namespace tarnlink
