// The link's waits on the virtual clock: the doubling extra wait, the serial reply time-out, the
// network start-up's tries, the select split, and a tick counter that wraps inside a wait.
#include <gtest/gtest.h>

#include "link/channels.h"
#include "link/link.h"
#include "link/link_delay.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/link_under_test.h"
#include "testkit/scripted_serial_port.h"
#include "testkit/virtual_clock.h"

namespace tarnlink {
namespace {

using testing::Bytes;

class Timing : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  testing::VirtualClock clock_;
};

int TransactOneByte(Link& link, int extraWaitMs) {
  const uint8_t request = 0x72;
  uint8_t reply[1500];
  return link.Transact(1, &request, sizeof reply, reply, extraWaitMs);
}

TEST_F(Timing, SilentNetworkPassesDoubleOnlyTheCallersWait) {
  testing::FakeUdpSocket socket(media_, &clock_);
  socket.AnswerSync();
  ASSERT_EQ(link_.Open("NETWORK 127.0.0.9"), 0);
  socket.waits.clear();
  EXPECT_EQ(TransactOneByte(link_, 100), kNoAnswer);
  // 100 ms of the network's own plus 100, 200, 400, 800, 1600 ms of the caller's.
  const long expectedMs[] = {200, 300, 500, 900, 1700};
  ASSERT_EQ(socket.waits.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(socket.waits[i].seconds, expectedMs[i] / 1000) << i;
    EXPECT_EQ(socket.waits[i].microseconds, expectedMs[i] % 1000 * 1000) << i;
  }
  EXPECT_EQ(socket.sent.size(), 1u + 5u);  // the sync frame and five transmissions

  socket.waits.clear();
  EXPECT_EQ(TransactOneByte(link_, 0), kNoAnswer);  // failed for good: nothing sent, no wait
  EXPECT_EQ(socket.sent.size(), 6u);
  EXPECT_TRUE(socket.waits.empty());
}

TEST_F(Timing, AnExtraWaitOfZeroStaysZero) {
  testing::FakeUdpSocket socket(media_, &clock_);
  socket.AnswerSync();
  ASSERT_EQ(link_.Open("NETWORK 127.0.0.9"), 0);
  socket.waits.clear();
  EXPECT_EQ(TransactOneByte(link_, 0), kNoAnswer);
  for (const auto& wait : socket.waits) {
    EXPECT_EQ(wait.seconds, 0);
    EXPECT_EQ(wait.microseconds, 100000);
  }
}

// The serial time-out: (length + 1502) * 10000 / speed + extra wait + 200 ms, bounding each byte's
// wait. The scripted port advances the clock 1 ms per empty read, so a silent pass lasts the
// time-out plus a read or two.
TEST_F(Timing, TheSerialReplyTimeOutFollowsTheLineSpeed) {
  struct Case {
    uint32_t speedBps;
    int extraWaitMs;
    uint32_t firstTimeoutMs;
  };
  const Case cases[] = {{115200, 100, 430}, {9600, 100, 1865}, {115200, 1000, 1330}, {9600, 1000, 2765}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speedBps);
    link_.Close();
    testing::ScriptedSerialPort port(&clock_, media_);
    port.listenBps = c.speedBps;
    ASSERT_EQ(link_.Open("COM1 " + std::to_string(c.speedBps)), 0);
    port.writes.clear();
    port.emptyReadMs = 1;
    clock_.SetStep(0);
    EXPECT_EQ(TransactOneByte(link_, c.extraWaitMs), kNoAnswer);
    clock_.SetStep(1);
    ASSERT_EQ(port.writes.size(), 5u);
    uint32_t timeoutMs = c.firstTimeoutMs;
    for (size_t i = 0; i + 1 < port.writes.size(); ++i) {
      const uint32_t passMs = port.writes[i + 1].atMs - port.writes[i].atMs;
      EXPECT_GT(passMs, timeoutMs) << "pass " << i;
      EXPECT_LE(passMs, timeoutMs + 3) << "pass " << i;
      timeoutMs += static_cast<uint32_t>(c.extraWaitMs) << i;  // the caller's part doubles
    }
    link_.Close();
  }
}

// A reply whose header disagrees with its length is a broken reply: the same frame goes out again
// at once, not after the reply time-out. The clock stands still unless a wait runs out.
TEST_F(Timing, AReplyOfTheWrongLengthSendsTheSameFrameAgainAtOnce) {
  clock_.SetStep(0);
  int requests = 0;
  auto replies = [&requests](const Bytes& frame) -> std::vector<Bytes> {
    if (++requests == 1) return {{frame[0], 0x05, 0x2A}};  // says 5 payload bytes, carries 1
    return {{frame[0], 0x01, 0x2A}};
  };
  {
    SCOPED_TRACE("network");
    testing::FakeUdpSocket socket(media_, &clock_);
    socket.SetResponder([&](const Bytes& sent) {
      return sent == Bytes{0x00, 0x01, 0x01} ? std::vector<Bytes>{sent} : replies(sent);
    });
    ASSERT_EQ(link_.Open("NETWORK 127.0.0.9"), 0);
    socket.sent.clear();
    EXPECT_EQ(TransactOneByte(link_, 1000), 1);
    ASSERT_EQ(socket.sent.size(), 2u);
    EXPECT_EQ(socket.sent[1].datagram, socket.sent[0].datagram);
    EXPECT_EQ(socket.sent[1].atMs, socket.sent[0].atMs);
  }
  requests = 0;
  {
    SCOPED_TRACE("serial");
    testing::ScriptedSerialPort port(&clock_, media_);
    clock_.SetStep(1);  // the start-up's pauses end on the counter
    ASSERT_EQ(link_.Open("COM1 115200"), 0);
    clock_.SetStep(0);
    port.responder = replies;
    port.writes.clear();
    port.frames.clear();
    EXPECT_EQ(TransactOneByte(link_, 1000), 1);
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1].bytes, port.writes[0].bytes);
    EXPECT_EQ(port.writes[1].atMs, port.writes[0].atMs);
  }
}

// A notice frame (the loader is busy) holds the next transmission; a second notice releases it,
// and the link transmits again at once instead of waiting out the reply time-out first.
TEST_F(Timing, ASecondNoticeReleasesTheHeldTransmissionAtOnce) {
  clock_.SetStep(0);
  testing::FakeUdpSocket socket(media_, &clock_);
  int requests = 0;
  socket.SetResponder([&requests](const Bytes& sent) -> std::vector<Bytes> {
    if (sent == Bytes{0x00, 0x01, 0x01}) return {sent};
    if (++requests == 1) return {{0x08, 0x01, 0x00}, {0x08, 0x01, 0x00}};
    return {{sent[0], 0x01, 0x2A}};
  });
  ASSERT_EQ(link_.Open("NETWORK 127.0.0.9"), 0);
  socket.sent.clear();
  socket.waits.clear();
  EXPECT_EQ(TransactOneByte(link_, 1000), 1);
  // The first notice sent nothing; the second sent the frame again, with no wait run out.
  ASSERT_EQ(socket.sent.size(), 2u);
  EXPECT_EQ(socket.sent[1].datagram, socket.sent[0].datagram);
  EXPECT_EQ(socket.sent[1].atMs, socket.sent[0].atMs);
  EXPECT_EQ(socket.waits.size(), 3u);  // notice, notice, reply
}

TEST_F(Timing, TheNetworkStartupTriesSixTimesHalfASecondEach) {
  testing::FakeUdpSocket socket(media_, &clock_);
  socket.SetResponder([](const Bytes&) { return std::vector<Bytes>{{0x00, 0x01}}; });  // never 3 bytes
  EXPECT_EQ(link_.Open("NETWORK 127.0.0.9"), kNoAnswer);
  ASSERT_EQ(socket.sent.size(), 6u);
  for (const auto& wait : socket.waits) {
    EXPECT_EQ(wait.seconds, 0);
    EXPECT_EQ(wait.microseconds, 500000);
  }
  EXPECT_EQ(socket.waits.size(), 6u);
  EXPECT_FALSE(socket.SocketOpen());
  EXPECT_EQ(socket.starts, socket.cleanups);
  EXPECT_FALSE(link_.IsOpen());

  // Silent: every try waits its whole half second.
  testing::FakeUdpSocket silent(media_, &clock_);
  const uint32_t silentStart = clock_.Now();
  EXPECT_EQ(link_.Open("NETWORK 127.0.0.9"), kNoAnswer);
  EXPECT_EQ(clock_.Now() - silentStart, 3000u);
}

TEST_F(Timing, ATimeOutIsSplitIntoSecondsAndMicroseconds) {
  testing::FakeUdpSocket socket(media_, &clock_);
  ASSERT_EQ(link_.Net().Open("127.0.0.9", 2001), 0);
  uint8_t buffer[16];
  const uint32_t timeouts[] = {0, 999, 1000, 1500, 10100};
  for (uint32_t timeoutMs : timeouts)
    EXPECT_EQ(link_.Net().Receive(sizeof buffer, buffer, timeoutMs), kNetTimeout);
  link_.Net().Close();
  const long expected[][2] = {{0, 0}, {0, 999000}, {1, 0}, {1, 500000}, {10, 100000}};
  ASSERT_EQ(socket.waits.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(socket.waits[i].seconds, expected[i][0]);
    EXPECT_EQ(socket.waits[i].microseconds, expected[i][1]);
  }
}

TEST_F(Timing, AWrapOfTheTickCounterDoesNotEndAWaitEarlyOrLate) {
  for (uint32_t beforeWrapMs : {0u, 1u, 150u, 299u, 300u}) {
    SCOPED_TRACE(beforeWrapMs);
    clock_.Set(0u - beforeWrapMs);
    const uint32_t start = clock_.Now();
    LinkDelay(clock_, 300);
    EXPECT_EQ(clock_.Now() - start, 301u);  // the reads that saw 0 ... 300 ms passed
  }

  testing::ScriptedSerialPort port(&clock_, media_);
  ASSERT_EQ(link_.Serial().Open("COM1"), 0);
  port.emptyReadMs = 10;
  clock_.Set(0xFFFFFFFFu - 50);
  const uint32_t start = clock_.Now();
  uint8_t byte;
  EXPECT_EQ(link_.Serial().ReadByte(&byte, 200), kSerialTimeout);
  const uint32_t waitedMs = clock_.Now() - start;
  EXPECT_GT(waitedMs, 200u);
  EXPECT_LT(waitedMs, 240u);
  link_.Serial().Close();
}

}  // namespace
}  // namespace tarnlink
