// The dotted-quad parser and the 104-byte setup record, without a probe.
#include <gtest/gtest.h>

#include <string>

#include "loader/setup_record.h"

namespace tarnlink {
namespace {

TEST(ParseDottedQuadTest, Table) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  const Case cases[] = {
      {"1.2.3.4", 0x01020304},
      {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF},
      {"192.0.2.17", 0xC0000211},
      {"1..2.3", 0x01000203},  // an empty number is 0
      {"...", 0},
      {"010.001.000.099", 0x0A010063},  // decimal, not octal
      {"", 0xFFFFFFFF},
      {"1.2.3", 0xFFFFFFFF},
      {"1.2.3.4.", 0xFFFFFFFF},
      {"1.2.3.4.5", 0xFFFFFFFF},
      {"1.2.3.256", 0xFFFFFFFF},
      {"1.2.3.0004", 0xFFFFFFFF},
      {" 1.2.3.4", 0xFFFFFFFF},
      {"1.2.3.4 ", 0xFFFFFFFF},
      {"1.2.3.x", 0xFFFFFFFF},
      {"1.2.+3.4", 0xFFFFFFFF},
      {"1.2.-3.4", 0xFFFFFFFF},
      {"999.1.1.1", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDottedQuad(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ParseDottedQuadTest, StopsAtTheViewsEnd) {
  const std::string text = "1.2.3.4999";
  EXPECT_EQ(ParseDottedQuad(std::string_view(text).substr(0, 7)), 0x01020304u);
}

SetupRecord RecordWithName(const std::string& name) {
  return BuildSetupRecord("12345678", "1.2.3.4", "255.255.255.0", "1.2.3.254", "1.2.3.9x", name);
}

TEST(BuildSetupRecordTest, LaysOutMacAddressesAndName) {
  const SetupRecord r = RecordWithName("tarn.cfg");
  const uint8_t head[28] = {0x0A, 0x1F, 0x2E, 0x12, 0x34, 0x56, 0xFF, 0xFF,  // MAC, gap
                            0x01, 0x02, 0x03, 0x04,                          // probe
                            0xFF, 0xFF, 0xFF, 0x00,                          // mask
                            0x01, 0x02, 0x03, 0xFE,                          // gateway
                            0xFF, 0xFF, 0xFF, 0xFF,                          // host text does not parse
                            't',  'a',  'r',  'n'};
  for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(r[i], head[i]) << "offset " << i;
  EXPECT_EQ(std::string(r.begin() + 24, r.begin() + 32), "tarn.cfg");
  EXPECT_EQ(r[32], 0);
  for (size_t i = 33; i < r.size(); ++i) EXPECT_EQ(r[i], 0xFF) << "fill at " << i;
}

TEST(BuildSetupRecordTest, NameLengths) {
  struct Case {
    size_t nameChars, terminatorAt;
  };
  for (const Case c :
       {Case{0, 24}, Case{1, 25}, Case{78, 102}, Case{79, 103}, Case{80, 103}, Case{100, 103}}) {
    std::string name;
    for (size_t i = 0; i < c.nameChars; ++i) name += static_cast<char>('a' + i % 26);
    const SetupRecord r = RecordWithName(name);
    const size_t kept = c.terminatorAt - 24;
    EXPECT_EQ(std::string(r.begin() + 24, r.begin() + 24 + kept), name.substr(0, kept)) << c.nameChars;
    EXPECT_EQ(r[c.terminatorAt], 0) << c.nameChars;
    for (size_t i = c.terminatorAt + 1; i < r.size(); ++i) EXPECT_EQ(r[i], 0xFF) << c.nameChars;
  }
}

// A long name is cut before the character that would not fit whole, so the probe never holds
// half of a UTF-8 character; a name of one-byte characters still keeps all 79 bytes.
TEST(BuildSetupRecordTest, LongNamesAreCutAtACharacterBoundary) {
  const std::string u = "\xC3\xBC";             // U+00FC, two bytes
  const std::string euro = "\xE2\x82\xAC";      // U+20AC, three bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, four bytes
  auto repeat = [](const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    std::string name;
    std::string kept;
  } cases[] = {
      {repeat(u, 85), repeat(u, 39)},                      // byte 79 would be half of the 40th
      {"a" + repeat(u, 85), "a" + repeat(u, 39)},          // 79 bytes fit exactly
      {repeat(euro, 30), repeat(euro, 26)},                // 78 bytes, the 27th would need 81
      {repeat(clef, 25), repeat(clef, 19)},                // 76 bytes
      {"ab" + repeat(clef, 25), "ab" + repeat(clef, 19)},  // 78 bytes
      {repeat("x", 78) + u, repeat("x", 78)},              // 80 bytes: the last character goes
      {repeat("x", 77) + u, repeat("x", 77) + u},          // 79 bytes: all kept
  };
  for (const auto& c : cases) {
    const SetupRecord r = RecordWithName(c.name);
    const size_t terminatorAt = 24 + c.kept.size();
    EXPECT_EQ(std::string(r.begin() + 24, r.begin() + static_cast<long>(terminatorAt)), c.kept) << c.name;
    EXPECT_EQ(r[terminatorAt], 0) << c.name;
    for (size_t i = terminatorAt + 1; i < r.size(); ++i) EXPECT_EQ(r[i], 0xFF) << c.name << " at " << i;
  }
}

TEST(BuildSetupRecordTest, SerialCharactersMakeTheMacBytes) {
  struct Case {
    const char* serial;
    uint8_t b3, b4, b5;
  };
  const Case cases[] = {
      {"12345678", 0x12, 0x34, 0x56},
      {"42000099", 0x42, 0x00, 0x00},
      {"AB9F00xx", 0x22, 0xA6, 0x00},  // other characters go through the same formula
      {"999999", 0x99, 0x99, 0x99},
  };
  for (const Case& c : cases) {
    const SetupRecord r = BuildSetupRecord(c.serial, "", "", "", "", "");
    EXPECT_EQ(r[3], c.b3) << c.serial;
    EXPECT_EQ(r[4], c.b4) << c.serial;
    EXPECT_EQ(r[5], c.b5) << c.serial;
  }
}

}  // namespace
}  // namespace tarnlink
