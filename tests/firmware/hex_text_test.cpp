/*
 * Checks that HexText gives upper-case digits after "0x", zero-padded to the asked width but never
 * cut when the value needs more digits.
 */
#include "firmware/hex_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnlink {
namespace {

TEST(HexText, UpperCaseAtLeastTheWidthAsked) {
  const struct {
    uint64_t value;
    int digits;
    const char* text;
  } cases[] = {
      {0x6000, 6, "0x006000"},
      {0x100000, 8, "0x00100000"},
      {0xAB, 2, "0xAB"},
      {0x1234, 2, "0x1234"},
      {0, 1, "0x0"},
      {0x200000, 1, "0x200000"},
      {0xFFFFFFFF, 8, "0xFFFFFFFF"},
      {0x1FFFFFFFFull, 8, "0x1FFFFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexText(c.value, c.digits), c.text) << c.text;
  // AppendHexDigits appends without a prefix, so three two-digit bytes build "0A1F2E".
  std::string mac;
  for (const uint8_t byte : {0x0A, 0x1F, 0x2E}) AppendHexDigits(mac, byte, 2);
  EXPECT_EQ(mac, "0A1F2E");
}

}  // namespace
}  // namespace tarnlink
