#include "tools/mkfw.h"

#include <algorithm>

#include "firmware/image_header.h"
#include "loader/fields.h"

namespace tarnlink::mkfw {

std::vector<uint8_t> MakeFirmwareImage(const ImageOptions& options) {
  std::vector<uint8_t> image(std::max<uint32_t>(options.imageBytes, kImageHeaderBytes));
  uint32_t state = options.seed * 2654435761u + 0x9E3779B9u;
  for (uint8_t& byte : image) {  // xorshift32: quick, and the same on every machine
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state >> 24);
  }
  const uint32_t wordCount = static_cast<uint32_t>((image.size() + 3) / 4);
  uint8_t* p = image.data();
  p = PutBe32(p, 0xFFFFFFFF);  // the marker stays erased; the tool programs it last
  p = PutBe32(p, options.flashAddress);
  p = PutBe32(p, options.memoryAddress);
  p = PutBe32(p, wordCount);
  p = PutBe16(p, options.version);
  p = PutBe16(p, 0);
  p = PutBe32(p, 0);
  p = PutBe32(p, 1);  // image kind 1
  PutBe32(p, 0);
  return image;
}

}  // namespace tarnlink::mkfw
