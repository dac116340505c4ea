// The boot-sector check and the setup write against a scripted loader whose reads can be made
// to fail or to come back altered, which a healthy probe never does.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/link.h"
#include "loader/fields.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "loader/setup_record.h"
#include "testkit/link_under_test.h"
#include "testkit/recording_status.h"
#include "tests/loader/crc_reference.h"
#include "tests/loader/scripted_loader.h"

namespace tarnlink {
namespace {

using testing::Bytes;
using testing::RecordingStatus;
using testing::ScriptedLoader;

constexpr uint32_t kImageBytes = 0x40000;

// A small loader over a flash image: 'g' erases, 'h' programs (AND, as NOR flash does), 'e'
// reads, except at the one address whose read is made to fail or whose byte is made to differ.
class FlashLoader {
 public:
  // The image is whole before the peer's thread starts answering from it.
  FlashLoader() : image_(HealthyImage()), peer_([this](const Bytes& r) { return Answer(r); }) {}

  ScriptedLoader& Peer() { return peer_; }
  // Each setter takes the lock that the peer's thread answers under.
  void FailReadAt(uint32_t address) {
    std::lock_guard lock(mutex_);
    failReadAt_ = address;
  }
  void AlterByteAt(uint32_t address) {
    std::lock_guard lock(mutex_);
    alterAt_ = address;
  }
  void SetIdentity(Bytes reply) {
    std::lock_guard lock(mutex_);
    identity_ = std::move(reply);
  }
  void Poke(uint32_t address, uint8_t value) {
    std::lock_guard lock(mutex_);
    image_[address] = value;
  }
  std::vector<uint8_t> Image() {
    std::lock_guard lock(mutex_);
    return image_;
  }

 private:
  static std::vector<uint8_t> HealthyImage() {
    std::vector<uint8_t> image(kImageBytes, 0xFF);
    std::fill(image.begin(), image.begin() + 0x510, 0x5A);              // boot code
    std::fill(image.begin() + 0x10000, image.begin() + 0x10040, 0x77);  // loader header
    PutBe32(image.data() + 0x1000C, 0);                                 // N = 0: 64 bytes
    return image;
  }

  Bytes Answer(const Bytes& request) {
    std::lock_guard lock(mutex_);
    uint32_t address = 0;
    uint16_t length = 0;
    if (request.size() >= 5) GetBe32(request.data() + 1, address);
    if (request.size() >= 7) GetBe16(request.data() + 5, length);
    switch (request[0]) {
      case 'r':
        return {'R'};
      case 'd':
        return identity_;
      case 'g': {
        const uint32_t size = address < 0x10000 ? 0x2000 : 0x10000;
        for (uint32_t a = address; a < address + size && a < kImageBytes; ++a) image_[a] = 0xFF;
        return {'g', 0};
      }
      case 'h':
        for (uint32_t i = 0; i < length && address + i < kImageBytes; ++i) {
          image_[address + i] &= request[7 + i];
        }
        return {'h', 0, 0, 0, 0, 0};
      case 'e': {
        if (failReadAt_ == address) return {'e'};
        Bytes reply = {'e', 0, 0, 0, 0, 0, 0};
        for (uint32_t a = address; a < address + length; ++a) {
          const uint8_t b = a < kImageBytes ? image_[a] : 0xFF;
          reply.push_back(alterAt_ == a ? static_cast<uint8_t>(b ^ 0x01) : b);
        }
        return reply;
      }
    }
    return {'?'};
  }

  std::mutex mutex_;
  std::vector<uint8_t> image_;
  std::optional<uint32_t> failReadAt_;
  std::optional<uint32_t> alterAt_;
  Bytes identity_ = {'d', 0, 102, 0x30, 0x01, 0, 0, 0, 0, '1', '2', '3', '4', '5', '6', '7', '8', 0, 0, 0, 0};
  ScriptedLoader peer_;
};

class ScriptedFlashTest : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(peer_.Peer().Address().empty());
    ASSERT_EQ(link_.Open(peer_.Peer().Spec()), 0);
  }
  void TearDown() override { link_.Close(); }

  FlashLoader peer_;
};

TEST_F(ScriptedFlashTest, CheckPassesOnAHealthyImage) {
  uint16_t crc = 0;
  EXPECT_EQ(loader_.CheckBootSectors(crc), 0);
  const auto image = peer_.Image();
  EXPECT_EQ(crc, testing::ExpectedCheckCrc({image.begin(), image.begin() + 0x30000}));
  // 7 boot-sector blocks, the loader's first block, 128 blocks of its remainder, 192 for the CRC.
  EXPECT_EQ(peer_.Peer().CountOf('e'), 7u + 1 + 128 + 192);
}

// A read that fails ends the check with its code: the block buffer then holds the previous
// block's bytes (or none at all), and judging those would pass or fail the probe on bytes that
// no read delivered.
TEST_F(ScriptedFlashTest, AFailedReadEndsTheCheckWithItsCode) {
  struct Case {
    const char* what;
    uint32_t failAt;
    std::optional<uint32_t> illegalAt;
  };
  const Case cases[] = {
      {"the very first read", 0x510, std::nullopt},
      {"a boot block whose stale predecessor was erased", 0x910, 0x915},
      {"the loader's first block", 0x10000, std::nullopt},
      {"a loader remainder block", 0x10440, 0x10441},
      {"the first CRC block", 0x0, std::nullopt},
      {"the last CRC block", 0x2FC00, std::nullopt},
  };
  for (const Case& c : cases) {
    FlashLoader loader;
    loader.FailReadAt(c.failAt);
    if (c.illegalAt) loader.Poke(*c.illegalAt, 0x00);
    ASSERT_EQ(link_.Open(loader.Peer().Spec()), 0);
    uint16_t crc = 0x1234;
    EXPECT_EQ(loader_.CheckBootSectors(crc), kMalformedReply) << c.what;
    EXPECT_EQ(crc, 0x1234) << c.what << ": no CRC is delivered";
    const auto requests = loader.Peer().Requests();
    ASSERT_FALSE(requests.empty());
    uint32_t lastAddress = 0;
    GetBe32(requests.back().data() + 1, lastAddress);
    EXPECT_EQ(lastAddress, c.failAt) << c.what << ": nothing is read after the failure";
  }
}

TEST_F(ScriptedFlashTest, EraseReportsAFailedCheckReadAsAFailure) {
  peer_.FailReadAt(0x510);
  RecordingStatus status;
  uint16_t crc = 0x1234;
  EXPECT_EQ(loader_.EraseFlash(status, crc), kMalformedReply);
  EXPECT_EQ(crc, 0x1234);
  EXPECT_EQ(status.Current(), "Checking for illegal data in boot/loader sectors");
  EXPECT_EQ(peer_.Peer().CountOf('g'), 68u);
}

SetupRecord TestRecord() {
  return BuildSetupRecord("12345678", "192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.99", "probe.cfg");
}

int WriteTestSetup(Loader& loader) {
  return loader.WriteSetup("192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.99", "probe.cfg");
}

TEST_F(ScriptedFlashTest, SetupWriteStoresTheRecordAndVerifiesIt) {
  peer_.Poke(0x6000 + 50, 0x00);  // an old record, gone after the erase
  ASSERT_EQ(WriteTestSetup(loader_), 0);
  const auto image = peer_.Image();
  const SetupRecord expected = TestRecord();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin() + 0x6000));
  const auto requests = peer_.Peer().Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[2], Bytes({'g', 0, 0, 0x60, 0}));
  EXPECT_EQ(requests[3].size(), 7u + 104);
  EXPECT_EQ(requests[4], Bytes({'e', 0, 0, 0x60, 0, 0, 104}));
}

TEST_F(ScriptedFlashTest, ReadBackDifferingInAnyOneByteFails) {
  // Offset 0: the MAC prefix; 30: the name; 40 and 103: fill bytes after the terminator.
  for (uint32_t offset : {0u, 30u, 40u, 103u}) {
    FlashLoader loader;
    loader.AlterByteAt(0x6000 + offset);
    ASSERT_EQ(link_.Open(loader.Peer().Spec()), 0);
    EXPECT_EQ(WriteTestSetup(loader_), kIllegalData) << "offset " << offset;
  }
}

// A loader that identifies without a 21-byte identity gives no serial number, so the record's
// MAC bytes have no source: the write is refused before the old record is erased.
TEST_F(ScriptedFlashTest, SetupWriteWithoutIdentityIsRefusedBeforeErasing) {
  for (size_t length : {size_t{1}, size_t{20}, size_t{22}}) {
    Bytes identity = {'d', 0, 102, 0x30, 0x01, 0, 0, 0, 0, '1', '2', '3', '4', '5', '6', '7', '8'};
    identity.resize(length, 0);
    peer_.SetIdentity(identity);
    peer_.Peer().ClearRequests();
    EXPECT_EQ(WriteTestSetup(loader_), kMalformedReply) << length;
    EXPECT_EQ(peer_.Peer().CountOf('g'), 0u) << length;
    EXPECT_EQ(peer_.Peer().CountOf('h'), 0u) << length;
  }
}

}  // namespace
}  // namespace tarnlink
