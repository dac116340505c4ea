/*
 * Formats upper-case hexadecimal: HexText counts the digits a value needs and lets AppendHexDigits
 * write the wider of that and the caller's width.
 */
#include "firmware/hex_text.h"

namespace tarnlink {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void AppendHexDigits(std::string& text, uint64_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kHexDigits[(value >> shift) & 0x0F];
}

std::string HexText(uint64_t value, int digits) {
  // Example: 0x1234 needs 4 digits, so HexText(0x1234, 2) still gives "0x1234".
  int needed = 1;
  while (needed < 16 && (value >> (4 * needed)) != 0) ++needed;
  std::string text = "0x";
  AppendHexDigits(text, value, needed > digits ? needed : digits);
  return text;
}

}  // namespace tarnlink
