// The serial channel's receive, fed byte by byte through a real pty: the hunt for the start, the
// body with its doubled DLEs, the checksum, and every way a frame fails.
#include <gtest/gtest.h>

#include "link/channels.h"
#include "link/envelope.h"
#include "link/link.h"
#include "testkit/link_under_test.h"
#include "testkit/pty_pair.h"

namespace tarnlink {
namespace {

using testing::Bytes;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A pty whose slave side the serial channel has open as COM4.
class OpenPty {
 public:
  explicit OpenPty(Link& link) : link_(link) {
    opened_ = pty_.ok() && link_.Serial().Open(pty_.MapAsCom(4)) == 0;
  }
  ~OpenPty() {
    if (opened_) link_.Serial().Close();
  }
  bool ok() const { return opened_; }
  testing::PtyPair& pty() { return pty_; }

 private:
  Link& link_;
  testing::PtyPair pty_;
  bool opened_ = false;
};

class SerialReceive : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void SetUp() override { ASSERT_TRUE(line_.ok()); }

  OpenPty line_{link_};
  testing::PtyPair& pty_ = line_.pty();
};

class SerialReceiveCases : public ::testing::Test, protected testing::LinkUnderTest {};

TEST_F(SerialReceiveCases, FramesAndFailures) {
  const Bytes frame{0x00, 0x10, 0x02, 0x03, 0x10, 0xFF};
  const Bytes envelope = EncodeEnvelope(frame);
  const Bytes filled(8, 0x5A);
  struct Case {
    const char* what;
    Bytes line;
    int capacity;
    int result;
    Bytes received;
  };
  const Case cases[] = {
      {"DLEs doubled on the line come back single", envelope, 1500, 6, frame},
      {"noise before the start is skipped", Concat({{0x00, 0x03, 0xFF, 0x10, 0x03, 0x02}, envelope}), 1500, 6,
       frame},
      // The DLE after a DLE is consumed, so the 0x02 that follows starts nothing; the envelope's
      // own body then reads as noise until the next real start.
      {"10 10 02 does not start a frame",
       Concat({{0x10, 0x10, 0x02, 0x00, 0x01, 0x01, 0x10, 0x03, 0x00}, envelope}), 1500, 6, frame},
      {"the empty envelope", {0x10, 0x02, 0x10, 0x03, 0x00}, 1500, 0, {}},
      {"checksum 0x10 sent doubled",
       {0x10, 0x02, 0x00, 0x10, 0x10, 0x10, 0x03, 0x10, 0x10},
       1500,
       2,
       {0x00, 0x10}},
      {"DLE then 0x41 inside a frame",
       {0x10, 0x02, 0x00, 0x10, 0x41, 0x10, 0x03, 0x00},
       1500,
       kSerialFraming,
       {}},
      {"a doubled checksum must pair",
       {0x10, 0x02, 0x00, 0x10, 0x10, 0x10, 0x03, 0x10, 0x20},
       1500,
       kSerialFraming,
       {}},
      {"wrong checksum", {0x10, 0x02, 0x01, 0x02, 0x10, 0x03, 0x04}, 1500, kSerialChecksum, {}},
      {"exactly the capacity", EncodeEnvelope(filled), 8, 8, filled},
      {"one byte over the capacity", EncodeEnvelope(Bytes(9, 0x5A)), 8, kSerialOverflow, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenPty line(link_);  // a fresh line each, so that what a failed frame leaves behind stays out
    ASSERT_TRUE(line.ok());
    line.pty().Write(c.line);
    Bytes buffer(c.capacity + 1, 0xEE);
    const int result = link_.Serial().ReceiveFrame(c.capacity, buffer.data(), 500);
    EXPECT_EQ(result, c.result);
    if (result >= 0) {
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + result), c.received);
    }
    EXPECT_EQ(buffer[c.capacity], 0xEE);  // nothing written beyond the capacity
  }
}

TEST_F(SerialReceive, ASilentLineTimesOutAndAFrameAfterwardsStillArrives) {
  uint8_t buffer[16];
  EXPECT_EQ(link_.Serial().ReceiveFrame(sizeof buffer, buffer, 50), kSerialTimeout);
  pty_.Write(EncodeEnvelope(Bytes{0x00, 0x01, 0x01}));
  EXPECT_EQ(link_.Serial().ReceiveFrame(sizeof buffer, buffer, 500), 3);
}

TEST_F(SerialReceive, AFrameCutOffInTheMiddleTimesOut) {
  pty_.Write({0x10, 0x02, 0x00, 0x01});
  uint8_t buffer[16];
  EXPECT_EQ(link_.Serial().ReceiveFrame(sizeof buffer, buffer, 50), kSerialTimeout);
}

TEST_F(SerialReceive, WritesReachTheLineWhole) {
  Bytes big(3006, 0x10);
  ASSERT_EQ(link_.Serial().Write(static_cast<int>(big.size()), big.data()), 0);
  EXPECT_EQ(pty_.Read(big.size(), 500), big);
}

}  // namespace
}  // namespace tarnlink
