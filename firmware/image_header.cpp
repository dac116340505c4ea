#include "firmware/image_header.h"

#include "loader/fields.h"

namespace tarnlink {

bool ImageHeaderValid(const uint8_t* header) {
  uint32_t flashAddress = 0;
  uint32_t memoryAddress = 0;
  uint32_t wordCount = 0;
  uint32_t kind = 0;
  GetBe32(header + 4, flashAddress);
  GetBe32(header + 8, memoryAddress);
  GetBe32(header + 12, wordCount);
  GetBe32(header + 24, kind);
  // The sums are taken in 64 bits: a huge word count must not wrap round to a small image.
  const uint64_t imageBytes = 4 * uint64_t{wordCount};
  return flashAddress >= 0x100000 && flashAddress + imageBytes <= 0x400000 && memoryAddress >= 0x40000000 &&
         memoryAddress + imageBytes <= 0x41000000 && (kind & 0xFFFF) == 1;
}

}  // namespace tarnlink
