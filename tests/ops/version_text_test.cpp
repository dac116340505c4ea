// The version and MAC texts both front ends show.
#include <gtest/gtest.h>

#include <cstdint>

#include "ops/version_text.h"

namespace tarnlink {
namespace {

// Versions 1 to 255 print as hundredths with two decimals, while 0 and 256 through 65535 print as
// unknown; the case 65536 + 102 printing as 1.02 shows that bits above the low sixteen are not
// looked at.
TEST(VersionTextTest, ShowsHundredthsOrUnknown) {
  const struct {
    uint32_t version;
    const char* text;
  } cases[] = {{0, "unknown"}, {1, "0.01"},      {7, "0.07"},        {100, "1.00"},        {102, "1.02"},
               {255, "2.55"},  {256, "unknown"}, {65535, "unknown"}, {65536 + 102, "1.02"}};
  // Streaming the version onto a failed check names the case that broke.
  for (const auto& c : cases) EXPECT_EQ(VersionText(c.version), c.text) << c.version;
}

// The first six serial characters follow the fixed prefix 0A1F2E; a shorter serial is appended
// whole, and an empty one leaves the prefix alone.
TEST(VersionTextTest, MacAddressIsThePrefixAndSixSerialCharacters) {
  EXPECT_EQ(MacAddressText("12345678"), "0A1F2E123456");
  EXPECT_EQ(MacAddressText("ABC"), "0A1F2EABC");
  EXPECT_EQ(MacAddressText(""), "0A1F2E");
}

}  // namespace
}  // namespace tarnlink
