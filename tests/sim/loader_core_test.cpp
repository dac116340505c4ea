/*
 * Tests the loader's command interpreter on its own. RunLoaderCommand takes one request (a letter,
 * a big-endian address, an optional length and data) against a FlashModel and a ProbeConfig, and
 * returns the reply plus flags for a changed flash and a started firmware. FillFactoryFlash lays
 * out the probe's factory contents, and LoadedFirmwareVersion reads the version from a marked
 * image header. Faults set in config.faults bend single answers.
 */
#include "sim/loader_core.h"

#include <gtest/gtest.h>

namespace tarnlink::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// The request is the letter, the four-byte big-endian address, then two big-endian length bytes
// only when length >= 0, then the data. For example, Request('e', 0x10000, 32) gives 'e' 00 01 00
// 00 00 20.
Bytes Request(char letter, uint32_t address, int length = -1, Bytes data = {}) {
  Bytes out{static_cast<uint8_t>(letter), static_cast<uint8_t>(address >> 24),
            static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address)};
  if (length >= 0) {
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

class LoaderCore : public ::testing::Test {
 protected:
  // The fixture flash is filled from the default config. A test that changes the layout settings
  // fills a fresh FlashModel instead.
  LoaderCore() { FillFactoryFlash(flash, config); }
  LoaderOutcome Run(const Bytes& request) { return RunLoaderCommand(request, flash, config); }

  ProbeConfig config;
  FlashModel flash;
};

TEST_F(LoaderCore, FactoryFlashHoldsBootCodeProbeBytesAndLoader) {
  config.probeBytes = {1, 2, 3, 4, 5, 6, 7, 8};
  config.loaderWordCount = 0x100;
  FlashModel fresh;
  FillFactoryFlash(fresh, config);
  const Bytes boot = fresh.Read(0, 0x2000);
  // The probe bytes sit at boot offsets 32 to 39. The first 0x510 boot bytes hold no 0xFF, and the
  // rest of the 8 KB sector is erased.
  EXPECT_EQ(Bytes(boot.begin() + 32, boot.begin() + 40), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(std::count(boot.begin(), boot.begin() + 0x510, 0xFF), 0) << "boot code must not read as erased";
  EXPECT_EQ(Bytes(boot.begin() + 0x510, boot.end()), Bytes(0x2000 - 0x510, 0xFF));

  // The loader's word count is stored big-endian at 0x1000C, and the loader body ends at 0x10040
  // plus four bytes per word. Everything after it up to 0x40000 is erased.
  EXPECT_EQ(fresh.Read(0x1000C, 4), (Bytes{0x00, 0x00, 0x01, 0x00}));
  const uint32_t loaderEnd = 0x10040 + 4 * 0x100;
  EXPECT_NE(fresh.Read(loaderEnd - 1, 1)[0], 0xFF);
  EXPECT_EQ(fresh.Read(loaderEnd, 0x30000 - loaderEnd), Bytes(0x30000 - loaderEnd, 0xFF));
  EXPECT_EQ(fresh.Read(0x30000, 0x10000), Bytes(0x10000, 0xFF));
}

TEST_F(LoaderCore, LoaderWordThatWrapsDescribesTheLoaderAsTheToolReadsIt) {
  config.loaderWordCount = 0xFFFFFFFF;  // 64 + 4 * N wraps to 60 bytes
  FlashModel fresh;
  FillFactoryFlash(fresh, config);
  // Tracing the wrap: 0x40 + 4 * 0xFFFFFFFF is 0x3C modulo 2^32, so the loader ends at 0x1003C.
  // The last written byte is at 0x1003B.
  EXPECT_EQ(fresh.Read(0x1000C, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_NE(fresh.Read(0x1003B, 1)[0], 0xFF);
  EXPECT_EQ(fresh.Read(0x1003C, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(LoaderCore, IdentityCarriesVersionsAndSerial) {
  config.loaderVersion = 0x0166;
  config.serialNumber = "98765432";
  const auto out = Run({'d'});
  // A 'd' reply is 21 bytes. The loader version 0x0166 is stored big-endian at bytes 1 and 2, byte
  // 3 is expected to be 0x30, the firmware version is at byte 4, and the eight serial characters
  // are at bytes 9 to 16.
  ASSERT_EQ(out.reply.size(), 21u);
  EXPECT_EQ(out.reply[0], 'd');
  EXPECT_EQ(out.reply[1], 0x01);
  EXPECT_EQ(out.reply[2], 0x66);
  EXPECT_EQ(out.reply[3], 0x30);
  EXPECT_EQ(out.reply[4], 0x00);  // nothing marked in flash: version 0
  EXPECT_EQ(std::string(out.reply.begin() + 9, out.reply.begin() + 17), "98765432");

  config.faults.shortIdentity = true;
  EXPECT_EQ(Run({'d'}).reply.size(), 20u);
}

TEST_F(LoaderCore, FirmwareVersionComesFromAMarkedImageHeaderUnlessFixed) {
  // The two big-endian bytes at 0x100010 give 0x007B, which is 123, but they count only once the
  // mark is at 0x100000. A nonzero config.firmwareVersion then overrides the value.
  flash.Write(0x100010, Bytes{0x00, 0x7B});
  EXPECT_EQ(LoadedFirmwareVersion(flash, config), 0) << "an unmarked header counts as no firmware";
  flash.Write(0x100000, Bytes{0xAA, 0x55, 0x55, 0xAA});
  EXPECT_EQ(LoadedFirmwareVersion(flash, config), 123);
  EXPECT_EQ(Run({'d'}).reply[4], 123);
  config.firmwareVersion = 7;
  EXPECT_EQ(Run({'d'}).reply[4], 7);
}

TEST_F(LoaderCore, ProbeRepliesWithAnythingButRUnlessTold) {
  EXPECT_NE(Run({'r'}).reply.at(0), 'r');
  config.faults.echoR = true;
  EXPECT_EQ(Run({'r'}).reply.at(0), 'r');
}

TEST_F(LoaderCore, ReadMemoryRepliesLengthPlusSeven) {
  // The reply is seven header bytes plus the data: 32 bytes read give 39, and zero bytes give 7.
  // Reading 32 bytes from 0x3FFFF0 would pass the end, and 1492 bytes would exceed the largest
  // frame, so both are refused.
  const auto out = Run(Request('e', 0x10000, 32));
  ASSERT_EQ(out.reply.size(), 39u);
  EXPECT_EQ(out.reply[0], 'e');
  EXPECT_EQ(Bytes(out.reply.begin() + 7, out.reply.end()), flash.Read(0x10000, 32));
  EXPECT_EQ(Run(Request('e', 0, 0)).reply.size(), 7u);
  EXPECT_NE(Run(Request('e', 0x3FFFF0, 32)).reply.size(), 39u) << "reads past the flash are refused";
  EXPECT_NE(Run(Request('e', 0, 1492)).reply.size(), 1499u) << "no reply beyond the largest frame";
}

TEST_F(LoaderCore, EraseStatusByAddress) {
  config.faults.eraseFailAt = {0x120000};
  struct Case {
    uint32_t address;
    uint8_t status;
  } cases[] = {
      {0x2000, 0},   {0x100000, 0}, {0x3F0000, 0}, {0x2001, 1},  {0x101000, 1},
      {0x400000, 1}, {0x0000, 1},   {0x10000, 1},  {0x20000, 1}, {0x120000, 1},
  };
  for (const auto& c : cases) {
    const auto out = Run(Request('g', c.address));
    EXPECT_EQ(out.reply, (Bytes{'g', c.status})) << std::hex << c.address;
    EXPECT_EQ(out.flashChanged, c.status == 0) << std::hex << c.address;
  }
  EXPECT_NE(flash.Read(0x100, 1)[0], 0xFF) << "the boot sector was erased";
}

TEST_F(LoaderCore, ProgramStatusAndAndSemantics) {
  config.faults.programFailAt = {0x100400};
  // The reply is 'h', a status, and four count bytes. Reprogramming 0x12 with 0x21 stores 0x00,
  // which differs from the 0x21 asked for, so the count is 1.
  EXPECT_EQ(Run(Request('h', 0x100000, 2, {0x12, 0x34})).reply, (Bytes{'h', 0, 0, 0, 0, 0}));
  EXPECT_EQ(flash.Read(0x100000, 2), (Bytes{0x12, 0x34}));
  // Over programmed bytes the result is old AND new, and the loader says how many differ.
  EXPECT_EQ(Run(Request('h', 0x100000, 2, {0x21, 0x34})).reply, (Bytes{'h', 0, 0, 0, 0, 1}));
  EXPECT_EQ(flash.Read(0x100000, 1)[0], 0x12 & 0x21);

  EXPECT_EQ(Run(Request('h', 0x100400, 1, {0})).reply.at(1), 1) << "chosen failure";
  // A chosen failure and a write past the end give status 1, and data shorter than announced gives
  // status 2. In each of these cases nothing is written.
  EXPECT_EQ(Run(Request('h', 0x3FFFFF, 2, {0, 0})).reply.at(1), 1) << "past the flash";
  EXPECT_EQ(Run(Request('h', 0x100800, 3, {0, 0})).reply.at(1), 2) << "fewer data bytes than announced";
  EXPECT_EQ(flash.Read(0x100400, 1)[0], 0xFF);
  EXPECT_EQ(flash.Read(0x100800, 2), (Bytes{0xFF, 0xFF}));
}

TEST_F(LoaderCore, MalformedRequestsAreAnsweredWithoutChangingAnything) {
  const Bytes before = flash.Read(0, 0x30000);
  // The requests include an empty request, bare letters, a 'g' with a byte too many, a truncated
  // 'e' and 'h', and unknown letters. Each gets some reply, and the first 0x30000 bytes stay as
  // they were.
  for (const Bytes& request : {Bytes{}, Bytes{'g'}, Bytes{'g', 0, 0, 0x20, 0, 0}, Bytes{'e', 0, 0},
                               Bytes{'h', 1}, Bytes{'z'}, Bytes{0x10, 0x02}}) {
    const auto out = Run(request);
    EXPECT_FALSE(out.reply.empty());
    EXPECT_FALSE(out.flashChanged);
  }
  EXPECT_EQ(flash.Read(0, 0x30000), before);
}

TEST_F(LoaderCore, QuitStartsTheFirmware) {
  // 'q' is echoed and sets startsFirmware.
  const auto out = Run({'q'});
  EXPECT_EQ(out.reply, Bytes{'q'});
  EXPECT_TRUE(out.startsFirmware);
}

}  // namespace
}  // namespace tarnlink::sim
