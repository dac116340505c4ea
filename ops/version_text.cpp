#include "ops/version_text.h"

namespace tarnlink {

std::string VersionText(uint32_t version) {
  const unsigned v = version & 0xFFFFu;
  if (v == 0 || v > 255) return "unknown";
  return {static_cast<char>('0' + v / 100), '.', static_cast<char>('0' + v % 100 / 10),
          static_cast<char>('0' + v % 10)};
}

std::string MacAddressText(const std::string& serialNumber) { return "0A1F2E" + serialNumber.substr(0, 6); }

}  // namespace tarnlink
