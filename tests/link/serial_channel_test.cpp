// The serial channel's reads and writes on a scripted port: failed and short writes, read errors
// during the hunt and inside a frame, and lines that never fall silent.
#include <gtest/gtest.h>

#include "link/channels.h"
#include "link/envelope.h"
#include "link/link.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/link_under_test.h"
#include "testkit/scripted_serial_port.h"
#include "testkit/virtual_clock.h"

namespace tarnlink {
namespace {

using testing::Bytes;

class SerialChannel : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void SetUp() override { ASSERT_EQ(link_.Serial().Open("COM1"), 0); }
  void TearDown() override { link_.Serial().Close(); }

  testing::VirtualClock clock_;
  testing::ScriptedSerialPort port_{&clock_, media_};
};

TEST_F(SerialChannel, FailedAndShortWritesAreWriteFailures) {
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(link_.Serial().Write(3, bytes), 0);
  port_.shortWriteBy = 1;
  EXPECT_EQ(link_.Serial().Write(3, bytes), kSerialWriteFailed);
  EXPECT_EQ(port_.clears, 0);
  port_.shortWriteBy = 0;
  port_.failWrites = true;
  EXPECT_EQ(link_.Serial().SendFrame(3, bytes), kSerialWriteFailed);
  EXPECT_EQ(port_.clears, 1);  // the error state is cleared before the failure is reported
}

TEST_F(SerialChannel, ReadErrorsAreSkippedWhileHuntingAndEndAFrame) {
  // A failed read that even clearing the error state cannot mend (-1003) between a DLE and an STX
  // breaks the pair: no frame starts there, and the frame after it is the one received.
  port_.failClear = true;
  port_.QueueBytes({0x10});
  port_.QueueReadError();
  port_.QueueBytes({0x02, 0x00, 0x10, 0x03, 0x00});
  port_.QueueFrame({0x00, 0x01, 0x01});
  uint8_t buffer[16];
  EXPECT_EQ(link_.Serial().ReceiveFrame(sizeof buffer, buffer, 100), 3);

  // Inside a frame a port whose error state cannot be cleared ends the receive at once.
  port_.QueueBytes({0x10, 0x02, 0x00});
  port_.QueueReadError();
  EXPECT_EQ(link_.Serial().ReceiveFrame(sizeof buffer, buffer, 100), kSerialClearFailed);
}

// Neither endless noise nor a port that keeps failing keeps the hunt going past its time-out.
TEST_F(SerialChannel, TheHuntEndsOnLinesThatNeverFallSilent) {
  struct Case {
    const char* what;
    int noise;
    bool failing;
  };
  const Case cases[] = {{"noise", 0x55, false}, {"DLE after DLE", 0x10, false}, {"failing port", -1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port_.endlessNoise = c.noise;
    port_.failReads = port_.failClear = c.failing;
    const uint32_t start = clock_.Now();
    uint8_t buffer[16];
    EXPECT_EQ(link_.Serial().ReceiveFrame(sizeof buffer, buffer, 200), kSerialTimeout);
    EXPECT_LT(clock_.Now() - start, 1000u);
  }
}

// Noise with pauses shorter than the time-out stretches the hunt past it; a reply whose first DLE
// comes just then is still received whole rather than cut off after that DLE.
TEST_F(SerialChannel, AReplyStartingAsTheHuntRunsOutIsReceived) {
  port_.QueueBytes({0x55});
  port_.QueueSilence(150);
  port_.QueueBytes({0x55});
  port_.QueueSilence(150);
  port_.QueueFrame({0x10, 0x01, 0x72});
  uint8_t buffer[16];
  EXPECT_EQ(link_.Serial().ReceiveFrame(sizeof buffer, buffer, 200), 3);
  EXPECT_EQ(buffer[2], 0x72);
}

// Channel failures inside a frame lead the link to send again, never to the caller.
TEST(SerialLink, BrokenRepliesAreRetransmitted) {
  testing::VirtualClock clock;
  testing::ScriptedSerialPort port(&clock);
  testing::FakeUdpSocket socket(&clock);
  Link link(port, socket, clock);
  int seen = 0;
  ASSERT_EQ(link.Open("COM1"), 0);
  const Bytes broken[] = {
      {0x10, 0x02, 0x00, 0x01, 0x2A, 0x10, 0x03, 0x00},  // checksum
      {0x10, 0x02, 0x00, 0x10, 0x41, 0x10, 0x03, 0x00},  // DLE then 0x41
  };
  port.responder = [&](const Bytes& frame) -> std::vector<Bytes> {
    if (seen < 2) {
      port.QueueBytes(broken[seen++]);
      return {};
    }
    return {{frame[0], 0x01, 0x2A}};
  };
  const uint8_t request = 0x72;
  uint8_t reply[8];
  EXPECT_EQ(link.Transact(1, &request, sizeof reply, reply, 100), 1);
  EXPECT_EQ(reply[0], 0x2A);
  size_t requests = 0;
  for (const auto& frame : port.frames) requests += frame == Bytes{0x10, 0x01, 0x72};
  EXPECT_EQ(requests, 3u);
  link.Close();
}

}  // namespace
}  // namespace tarnlink
