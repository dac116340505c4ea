// Each loader command against a hand-scripted loader over UDP loopback: the request bytes it
// sends, and which replies it accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "loader/fields.h"
#include "loader/loader.h"
#include "testkit/link_under_test.h"
#include "testkit/virtual_clock.h"
#include "tests/loader/scripted_loader.h"

namespace tarnlink {
namespace {

using testing::Bytes;
using testing::ScriptedLoader;

// Lays out an identity reply: letter, loader version, firmware word, four bytes 0xCAFEF00D, then
// the serial's characters. It is built at least 21 bytes long so every write fits, filler is 0x5A,
// and then it is cut or padded to length; "12345678" uses 17 bytes, leaving 4 filler bytes.
Bytes IdentityReply(uint16_t loaderVersion, uint16_t firmwareWord, const std::string& serial,
                    size_t length = 21, uint8_t letter = 'd') {
  Bytes reply(std::max<size_t>(length, 21), 0x5A);
  uint8_t* p = PutU8(reply.data(), letter);
  p = PutBe16(p, loaderVersion);
  p = PutBe16(p, firmwareWord);
  p = PutBe32(p, 0xCAFEF00D);
  for (char c : serial) p = PutU8(p, static_cast<uint8_t>(c));
  reply.resize(length);
  return reply;
}

// a is taken by value, so the caller's vector is left as it was.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class LoaderCommandsTest : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  // The 'r' answer is preset because Identify sends 'r' before 'd'; tests that need another 'r'
  // reply set it again.
  void SetUp() override {
    ASSERT_FALSE(peer_.Address().empty());
    peer_.SetReply('r', {'R'});
    ASSERT_EQ(link_.Open(peer_.Spec()), 0);
  }
  void TearDown() override { link_.Close(); }

  ScriptedLoader peer_;
};

// Identify must send exactly 'r' then 'd'. The firmware word 0x3065 yields 101, its low byte, and
// the serial is read from the reply's later bytes.
TEST_F(LoaderCommandsTest, IdentifySendsRThenD) {
  peer_.SetReply('d', IdentityReply(102, 0x3065, "12345678"));
  uint16_t loaderVersion = 0, firmwareVersion = 0;
  std::string serial;
  ASSERT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
  EXPECT_EQ(peer_.Requests(), std::vector<Bytes>({{'r'}, {'d'}}));
  EXPECT_EQ(loaderVersion, 102);
  EXPECT_EQ(firmwareVersion, 101);
  EXPECT_EQ(serial, "12345678");
}

// Only a 21-byte 'd' reply fills every output. A 'd' reply of any other length still returns 0 but
// zeroes both versions and keeps the serial, and a wrong letter returns kMalformedReply with
// nothing written.
TEST_F(LoaderCommandsTest, IdentityReplies) {
  struct Case {
    const char* what;
    Bytes reply;
    int rc;
    uint16_t loaderVersion, firmwareVersion;
    std::string serial;
  };
  const Case cases[] = {
      {"21 bytes", IdentityReply(101, 0x3002, "AB12CD34"), 0, 101, 2, "AB12CD34"},
      {"20 bytes", IdentityReply(101, 0x3002, "AB12CD34", 20), 0, 0, 0, "previous"},
      {"22 bytes", IdentityReply(101, 0x3002, "AB12CD34", 22), 0, 0, 0, "previous"},
      {"1 byte", {'d'}, 0, 0, 0, "previous"},
      {"wrong letter", IdentityReply(101, 0x3002, "AB12CD34", 21, 'e'), kMalformedReply, 0xAAAA, 0xBBBB,
       "previous"},
  };
  for (const Case& c : cases) {
    peer_.SetReply('d', c.reply);
    // The sentinel values show which outputs each reply overwrote.
    uint16_t loaderVersion = 0xAAAA, firmwareVersion = 0xBBBB;
    std::string serial = "previous";
    EXPECT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), c.rc) << c.what;
    EXPECT_EQ(loaderVersion, c.loaderVersion) << c.what;
    EXPECT_EQ(firmwareVersion, c.firmwareVersion) << c.what;
    EXPECT_EQ(serial, c.serial) << c.what;
  }
}

// Only a word whose high byte is 0x30 carries a version, its low byte: 0x30FF gives 255, while
// 0x2FFF, 0x3100 and 0x0065 all give 0.
TEST_F(LoaderCommandsTest, FirmwareWordGivesTheLoadedVersion) {
  const std::pair<uint16_t, uint16_t> cases[] = {{0x3000, 0}, {0x3065, 101}, {0x30FF, 255},
                                                 {0x2FFF, 0}, {0x3100, 0},   {0x0065, 0}};
  for (const auto& [word, version] : cases) {
    peer_.SetReply('d', IdentityReply(102, word, "12345678"));
    uint16_t loaderVersion = 0, firmwareVersion = 0xBBBB;
    std::string serial;
    ASSERT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
    EXPECT_EQ(firmwareVersion, version) << std::hex << word;
  }
}

// Identification goes on to 'd' for any 'r' reply that does not begin with 'r', even an
// empty-looking 0x00, 300 bytes of 'x' or a reply beginning with 'd'.
TEST_F(LoaderCommandsTest, AnyRReplyNotBeginningWithRLetsIdentificationGoOn) {
  peer_.SetReply('d', IdentityReply(102, 0x3001, "12345678"));
  for (const Bytes& rReply : {Bytes{'R'}, Bytes{0x00}, Bytes(300, 'x'), Bytes{'d', 'r'}}) {
    peer_.SetReply('r', rReply);
    peer_.ClearRequests();
    uint16_t loaderVersion = 0, firmwareVersion = 0;
    std::string serial;
    EXPECT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
    EXPECT_EQ(peer_.CountOf('d'), 1u);
  }
}

// Notes the virtual time at which each reply arrived.
class ReplyTimes : public LinkTrace {
 public:
  // Holds a reference to the clock, so the clock must outlive this trace; sends are ignored and
  // only replies with a positive count are timed.
  explicit ReplyTimes(const testing::VirtualClock& clock) : clock_(clock) {}
  void FrameSent(const uint8_t*, size_t) override {}
  void FrameReceived(const uint8_t*, int count) override {
    if (count > 0) times.push_back(clock_.Now());
  }
  std::vector<uint32_t> times;

 private:
  const testing::VirtualClock& clock_;
};

// A loader that echoes 'r' is still starting: the tool pauses 1000 ms before reporting it, so
// that the caller's next attempt finds it ready, and sends nothing more.
TEST_F(LoaderCommandsTest, AnREchoPausesThenGives4004WithoutD) {
  // A reply counts as an echo whenever its first byte is 'r', whatever its length: 1, 4 or 100
  // bytes here.
  for (const Bytes& rReply : {Bytes{'r'}, Bytes{'r', 0, 1, 2}, Bytes(100, 'r')}) {
    peer_.SetReply('r', rReply);
    peer_.ClearRequests();
    testing::VirtualClock clock;
    testing::ClockInstall onClock(media_, clock);
    ReplyTimes replies(clock);
    link_.SetTrace(&replies);
    uint16_t loaderVersion = 5, firmwareVersion = 6;
    std::string serial = "kept";
    const int rc = loader_.Identify(loaderVersion, firmwareVersion, serial);
    const uint32_t doneMs = clock.Now();
    link_.SetTrace(nullptr);
    EXPECT_EQ(rc, kLoaderEchoedR) << rReply.size();
    ASSERT_EQ(replies.times.size(), 1u);
    // The pause runs from the one reply's arrival to Identify's return, so it must be at least
    // 1000 ms and under 1100 ms.
    EXPECT_GE(doneMs - replies.times[0], 1000u) << rReply.size();
    EXPECT_LT(doneMs - replies.times[0], 1100u) << rReply.size();
    EXPECT_EQ(peer_.Requests(), std::vector<Bytes>({{'r'}}));
    EXPECT_EQ(loaderVersion, 5);
    EXPECT_EQ(firmwareVersion, 6);
    EXPECT_EQ(serial, "kept");
  }
}

// The request is 'e', the address as four big-endian bytes and the length as two. The reply's six
// header bytes after the letter are not checked (all 9 here), and only length bytes are copied,
// leaving the rest of the destination at 0xEE.
TEST_F(LoaderCommandsTest, ReadMemorySendsAddressAndLengthAndCopiesTheData) {
  const Bytes data = {1, 2, 3, 4, 5};
  peer_.SetReply('e', Concat({'e', 9, 9, 9, 9, 9, 9}, data));
  uint8_t destination[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(loader_.ReadMemory(0x12345678, 5, destination), 0);
  EXPECT_EQ(peer_.Requests().back(), Bytes({'e', 0x12, 0x34, 0x56, 0x78, 0x00, 0x05}));
  EXPECT_EQ(Bytes(destination, destination + 8), Bytes({1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));
}

// A read reply must begin with 'e' and be exactly length + 7 bytes. The case of 1494 asks for 1501
// bytes, which no reply of 1498 bytes can hold.
TEST_F(LoaderCommandsTest, ReadMemoryAcceptsOnlyLengthPlusSevenBytesBeginningE) {
  struct Case {
    const char* what;
    uint16_t length;
    Bytes reply;
    int rc;
  };
  const Bytes header = {'e', 0, 0, 0, 0, 0, 0};
  const Case cases[] = {
      {"exact", 4, Concat(header, {1, 2, 3, 4}), 0},
      {"one short", 4, Concat(header, {1, 2, 3}), kMalformedReply},
      {"one long", 4, Concat(header, {1, 2, 3, 4, 5}), kMalformedReply},
      {"wrong letter", 4, Concat({'E', 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4}), kMalformedReply},
      {"length 0, 7 bytes", 0, header, 0},
      {"length 0, 8 bytes", 0, Concat(header, {1}), kMalformedReply},
      {"above what a reply can hold", 1494, Bytes(1498, 'e'), kMalformedReply},
  };
  for (const Case& c : cases) {
    peer_.SetReply('e', c.reply);
    // One byte more than the length is allocated so a copy past the end would show up; on any
    // failure every byte must stay 0xEE.
    std::vector<uint8_t> destination(c.length + 1, 0xEE);
    EXPECT_EQ(loader_.ReadMemory(0x100, c.length, destination.data()), c.rc) << c.what;
    // The request is always 7 bytes, whatever the length asked for.
    EXPECT_EQ(peer_.Requests().back().size(), 7u) << c.what;
    if (c.rc != 0) {
      EXPECT_EQ(destination, std::vector<uint8_t>(c.length + 1, 0xEE)) << c.what << ": copied";
    } else {
      EXPECT_EQ(Bytes(destination.begin(), destination.begin() + c.length),
                Bytes(c.reply.begin() + 7, c.reply.end()))
          << c.what;
    }
  }
}

// An erase reply must be exactly 'g' plus one status byte: 0 is success, any other status is
// kEraseFailed, and any other length or letter is malformed. The request is 'g' and the big-endian
// sector address, 0x3F0000 as 00 3F 00 00.
TEST_F(LoaderCommandsTest, EraseSectorReplies) {
  struct Case {
    const char* what;
    Bytes reply;
    int rc;
  };
  const Case cases[] = {
      {"erased", {'g', 0}, 0},
      {"status 1", {'g', 1}, kEraseFailed},
      {"status 0x80", {'g', 0x80}, kEraseFailed},
      {"3 bytes, status 0", {'g', 0, 0}, kMalformedReply},
      {"1 byte", {'g'}, kMalformedReply},
      {"wrong letter", {'h', 0}, kMalformedReply},
  };
  for (const Case& c : cases) {
    peer_.SetReply('g', c.reply);
    EXPECT_EQ(loader_.EraseSector(0x3F0000), c.rc) << c.what;
    EXPECT_EQ(peer_.Requests().back(), Bytes({'g', 0x00, 0x3F, 0x00, 0x00})) << c.what;
  }
}

// A program reply must be exactly six bytes beginning 'h': a status byte, then a big-endian value
// that is stored even when the status is nonzero. A malformed reply leaves value at its 0x55555555
// sentinel.
TEST_F(LoaderCommandsTest, ProgramBlockRepliesAndTheValueTheyStore) {
  struct Case {
    const char* what;
    Bytes reply;
    int rc;
    uint32_t value;
  };
  const Case cases[] = {
      {"programmed", {'h', 0, 0x01, 0x02, 0x03, 0x04}, 0, 0x01020304},
      {"status 1 still stores its value", {'h', 1, 0xDE, 0xAD, 0xBE, 0xEF}, kProgramFailed, 0xDEADBEEF},
      {"5 bytes", {'h', 0, 1, 2, 3}, kMalformedReply, 0x55555555},
      {"7 bytes", {'h', 0, 1, 2, 3, 4, 5}, kMalformedReply, 0x55555555},
      {"1 byte", {'h'}, kMalformedReply, 0x55555555},
      {"wrong letter", {'g', 0, 1, 2, 3, 4}, kMalformedReply, 0x55555555},
  };
  const Bytes data = {0xA0, 0xA1, 0xA2};
  for (const Case& c : cases) {
    peer_.SetReply('h', c.reply);
    uint32_t value = 0x55555555;
    EXPECT_EQ(loader_.ProgramBlock(0x100400, 3, data.data(), value), c.rc) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
    // Request layout: 'h', the address 0x100400 as 00 10 04 00, the length 3 as 00 03, then the
    // data bytes.
    EXPECT_EQ(peer_.Requests().back(), Bytes({'h', 0x00, 0x10, 0x04, 0x00, 0x00, 0x03, 0xA0, 0xA1, 0xA2}))
        << c.what;
  }
}

// 1491 data bytes make a request of 1 + 4 + 2 + 1491 = 1498 bytes, the largest accepted.
TEST_F(LoaderCommandsTest, ProgramBlockLengthLimit) {
  peer_.SetReply('h', {'h', 0, 0, 0, 0, 0});
  const std::vector<uint8_t> data(2000, 0x3C);
  uint32_t value = 0;
  ASSERT_EQ(loader_.ProgramBlock(0x100000, 1491, data.data(), value), 0);
  EXPECT_EQ(peer_.Requests().back().size(), 1498u);
  EXPECT_EQ(peer_.Requests().back().back(), 0x3C);

  // A longer block would not fit the request buffer or the link's limit: refused unsent.
  peer_.ClearRequests();
  // 1492 would need 1499 bytes, and 0xFFFF far more; both return kBadArgument before anything is
  // sent.
  EXPECT_EQ(loader_.ProgramBlock(0x100000, 1492, data.data(), value), kBadArgument);
  EXPECT_EQ(loader_.ProgramBlock(0x100000, 0xFFFF, data.data(), value), kBadArgument);
  EXPECT_TRUE(peer_.Requests().empty());
}

// StartFirmware ignores the reply's content and length, even a first byte other than 'q'.
TEST_F(LoaderCommandsTest, StartFirmwareAcceptsAnyReply) {
  for (const Bytes& reply : {Bytes{'q'}, Bytes{'x'}, Bytes{0}, Bytes(1498, 0xFF), Bytes{'q', 1}}) {
    peer_.SetReply('q', reply);
    EXPECT_EQ(loader_.StartFirmware(), 0) << reply.size();
    EXPECT_EQ(peer_.Requests().back(), Bytes({'q'}));
  }
}

// The link is never opened here, so every transaction meets a closed link.
class LoaderWithoutChannelTest : public ::testing::Test, protected testing::LinkUnderTest {};

// Every command returns the link's kNotOpen as is and writes none of its outputs.
TEST_F(LoaderWithoutChannelTest, LinkCodesPassThroughUnchanged) {
  uint16_t loaderVersion = 7, firmwareVersion = 7;
  std::string serial = "kept";
  uint8_t buffer[16] = {};
  uint32_t value = 7;
  EXPECT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), kNotOpen);
  EXPECT_EQ(loader_.ReadMemory(0, 16, buffer), kNotOpen);
  EXPECT_EQ(loader_.EraseSector(0x2000), kNotOpen);
  EXPECT_EQ(loader_.ProgramBlock(0x2000, 16, buffer, value), kNotOpen);
  EXPECT_EQ(loader_.StartFirmware(), kNotOpen);
  EXPECT_EQ(loaderVersion, 7);
  EXPECT_EQ(serial, "kept");
  EXPECT_EQ(value, 7u);
}

}  // namespace
}  // namespace tarnlink
