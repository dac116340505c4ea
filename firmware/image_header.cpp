/*
 * Reads the 32-byte image header's big-endian fields and judges each against the flash and memory
 * bounds, so that display and programming share one verdict.
 */
#include "firmware/image_header.h"

#include "loader/fields.h"

namespace tarnlink {

ImageHeaderCheck CheckImageHeader(const uint8_t* header) {
  ImageHeaderCheck check;
  GetBe32(header, check.marker);
  GetBe32(header + 4, check.flashAddress);
  GetBe32(header + 8, check.memoryAddress);
  GetBe32(header + 12, check.wordCount);
  GetBe16(header + kImageVersionOffset, check.version);
  GetBe32(header + 24, check.kind);
  // Widened to 64 bits before multiplying: a word count of 0xFFFFFFFF gives 0x3FFFFFFFC bytes, so
  // flashEnd exceeds 0x400000 instead of wrapping round.
  const uint64_t imageBytes = 4 * uint64_t{check.wordCount};
  check.flashEnd = check.flashAddress + imageBytes;
  check.memoryEnd = check.memoryAddress + imageBytes;
  check.flashAddressOk = check.flashAddress >= 0x100000;
  check.memoryAddressOk = check.memoryAddress >= 0x40000000;
  check.flashEndOk = check.flashEnd <= 0x400000;
  check.memoryEndOk = check.memoryEnd <= 0x41000000;
  check.kindOk = (check.kind & 0xFFFF) == 1;
  return check;
}

bool ImageHeaderValid(const uint8_t* header) { return CheckImageHeader(header).Valid(); }

}  // namespace tarnlink
