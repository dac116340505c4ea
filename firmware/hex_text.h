#pragma once
// Numbers in upper-case hexadecimal, as S-records, MAC addresses and the tool's messages write
// them: one formatter, each caller choosing its width.
#include <cstdint>
#include <string>

namespace tarnlink {

// Appends the low 4 * digits bits of value as digits upper-case hexadecimal digits (1 to 16).
void AppendHexDigits(std::string& text, uint64_t value, int digits);

// "0x" and at least digits upper-case hexadecimal digits: HexText(0x6000, 6) is "0x006000". A
// value wider than digits keeps all its digits.
std::string HexText(uint64_t value, int digits);

}  // namespace tarnlink
