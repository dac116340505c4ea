#pragma once
// Firmware images for tarnix-mkfw, tests and benchmarks. Their files are written with the
// S-record writer beside the reader (firmware/srec_write.h).
#include <cstdint>
#include <vector>

#include "firmware/srec_write.h"

namespace tarnlink::mkfw {

struct ImageOptions {
  uint16_t version = 1;             // kept big-endian at header offset 16
  uint32_t imageBytes = 64 * 1024;  // header included; at least 32
  uint32_t flashAddress = 0x100000;
  uint32_t memoryAddress = 0x40000000;
  uint32_t seed = 1;  // the payload behind the header is pseudo-random from it
};

// The largest image whose header passes the probe's check at the default addresses.
inline constexpr uint32_t kMaxImageBytes = 0x300000;

// A firmware image: the 32-byte image header (marker bytes left erased, flash and memory address,
// the word count covering the image, image kind 1, the version) and a seeded payload.
std::vector<uint8_t> MakeFirmwareImage(const ImageOptions& options);

}  // namespace tarnlink::mkfw
