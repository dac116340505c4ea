/*
 * Formats version numbers as one digit, a point and two digits, and builds the MAC texts from the
 * maker's prefix bytes.
 */
#include "ops/version_text.h"

#include "firmware/hex_text.h"
#include "loader/setup_record.h"

namespace tarnlink {

std::string VersionText(uint32_t version) {
  const unsigned v = version & 0xFFFFu;
  // Only the low 16 bits count: 255 gives "2.55" and 256 gives "unknown".
  if (v == 0 || v > 255) return "unknown";
  return {static_cast<char>('0' + v / 100), '.', static_cast<char>('0' + v % 100 / 10),
          static_cast<char>('0' + v % 10)};
}

std::string MacPrefixText() {
  std::string text;
  for (const uint8_t byte : kMacPrefix) AppendHexDigits(text, byte, 2);
  return text;
}

std::string MacAddressText(const std::string& serialNumber) {
  return MacPrefixText() + serialNumber.substr(0, 6);
}

}  // namespace tarnlink
