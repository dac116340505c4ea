// The serial start-up: the direct try, the speed search with its filler bytes and pauses, the
// speed change and its confirmation; against a scripted port on the virtual clock, and against a
// loader on a real pty.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/channels.h"
#include "link/frame.h"
#include "link/link.h"
#include "platform/serial_port.h"
#include "testkit/link_under_test.h"
#include "testkit/pty_frame_peer.h"
#include "testkit/scripted_serial_port.h"
#include "testkit/virtual_clock.h"

namespace tarnlink {
namespace {

using testing::Bytes;

const Bytes kSync(kSyncFrame.begin(), kSyncFrame.end());

class SerialStartupTest : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void SetUp() override { ASSERT_EQ(link_.Serial().Open("COM2"), 0); }
  void TearDown() override { link_.Serial().Close(); }

  // The speed-change frames that the port saw, as the speeds they ask for.
  std::vector<uint32_t> SpeedChangesAsked() const {
    std::vector<uint32_t> asked;
    for (const auto& frame : port_.frames) {
      if (frame.size() == 7 && frame[1] == 0x05) asked.push_back(SpeedChangeSpeed(frame.data()));
    }
    return asked;
  }
  size_t SyncsSent() const { return std::count(port_.frames.begin(), port_.frames.end(), kSync); }

  testing::VirtualClock clock_;
  testing::ScriptedSerialPort port_{&clock_, media_};
};

TEST_F(SerialStartupTest, ALoaderAtTheWantedSpeedNeedsOneSyncAndNoSearch) {
  port_.listenBps = 57600;
  EXPECT_EQ(link_.Serial().Startup(57600), 0);
  EXPECT_EQ(SyncsSent(), 1u);
  EXPECT_TRUE(SpeedChangesAsked().empty());
  EXPECT_EQ(port_.speedsTried, (std::vector<uint32_t>{115200, 57600}));
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 57600u);
}

TEST_F(SerialStartupTest, TheSearchFindsTheLoaderAndMovesItToTheWantedSpeed) {
  port_.listenBps = 19200;
  const uint32_t start = clock_.Now();
  EXPECT_EQ(link_.Serial().Startup(115200), 0);
  EXPECT_EQ(SpeedChangesAsked(), (std::vector<uint32_t>{115200}));
  EXPECT_EQ(port_.SpeedBps(), 115200u);
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 115200u);
  // Direct try at 115200, search 9600 and 19200, then the confirmation at 115200.
  EXPECT_EQ(SyncsSent(), 4u);
  // Before each sync of the search: two filler bytes that cannot start a frame, then 300 ms.
  size_t fillers = 0;
  for (size_t i = 0; i < port_.writes.size(); ++i) {
    if (port_.writes[i].bytes != Bytes(std::begin(kSearchFiller), std::end(kSearchFiller))) continue;
    ++fillers;
    ASSERT_LT(i + 1, port_.writes.size());
    EXPECT_GE(port_.writes[i + 1].atMs - port_.writes[i].atMs, 300u);
  }
  EXPECT_EQ(fillers, 2u);
  EXPECT_FALSE(kSearchFiller[0] == 0x10 && kSearchFiller[1] == 0x02);
  EXPECT_GE(clock_.Now() - start, 900u);  // two search pauses and the pause after the change
}

TEST_F(SerialStartupTest, APortRefusing115200LimitsTheSearchAndTheWantedSpeed) {
  port_.refusedBps = {115200};
  port_.listenBps = 0;  // nobody answers: the whole search runs
  EXPECT_EQ(link_.Serial().Startup(115200), kNoAnswer);
  const std::vector<uint32_t> expected{115200, 57600, 9600, 19200, 38400, 57600};
  EXPECT_EQ(port_.speedsTried, expected);

  port_.speedsTried.clear();
  port_.listenBps = 9600;
  EXPECT_EQ(link_.Serial().Startup(115200), 0);
  EXPECT_EQ(SpeedChangesAsked(), (std::vector<uint32_t>{57600}));
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 57600u);
}

TEST_F(SerialStartupTest, TheSpeedChangeAnswerDecidesTheFinalSpeed) {
  port_.listenBps = 9600;
  port_.speedChangeAnswerBps = 38400;
  EXPECT_EQ(link_.Serial().Startup(115200), 0);
  EXPECT_EQ(port_.SpeedBps(), 38400u);
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 38400u);
}

TEST_F(SerialStartupTest, FailuresAfterTheSearch) {
  struct Case {
    const char* what;
    int answerBytes;
    uint32_t answerBps;
    int result;
  };
  const Case cases[] = {
      {"a speed-change answer of the wrong length", 6, 0, kSerialPortError},
      {"an answer naming a speed the port cannot take", 7, 12345, kNoAnswer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port_.listenBps = 9600;
    port_.speedChangeAnswerBytes = c.answerBytes;
    port_.speedChangeAnswerBps = c.answerBps;
    EXPECT_EQ(link_.Serial().Startup(115200), c.result);
  }
}

class SerialLinkOpen : public ::testing::Test, protected testing::LinkUnderTest {};

// A port that goes through every step of the start-up and never hears an answer.
TEST_F(SerialLinkOpen, ThreeFailedStartupsCloseThePortAndReturnTheLastCode) {
  testing::VirtualClock clock;
  testing::ScriptedSerialPort port(&clock, media_);
  port.listenBps = 0;
  EXPECT_EQ(link_.Open("COM5 115200"), kNoAnswer);
  EXPECT_EQ(port.openedName, "COM5");
  EXPECT_EQ(port.opens, 1);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(link_.IsOpen());
  // Three start-ups, each a direct try and five search steps.
  EXPECT_EQ(port.frames.size(), 3u * 6u);
}

TEST_F(SerialLinkOpen, APortThatCannotBeSetUpIsClosedAgain) {
  testing::VirtualClock clock;
  testing::ScriptedSerialPort port(&clock, media_);
  port.failOpen = true;
  EXPECT_EQ(link_.Open("COM5"), kSerialPortError);
  EXPECT_EQ(port.closes, 0);
  port.failOpen = false;
  port.failConfigure = true;
  EXPECT_EQ(link_.Open("COM5"), kSerialPortError);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.closes, 1);
  EXPECT_FALSE(link_.IsOpen());
}

// The loader on a real line: a pty whose far end listens at one speed and hears nothing at others.
class PtyStartup : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  testing::VirtualClock clock_;
  testing::ClockedSerialPort port_{clock_, media_};
};

TEST_F(PtyStartup, TheSearchFindsALoaderAt38400AndMovesItTo115200) {
  testing::PtyFramePeer peer(38400);
  ASSERT_FALSE(peer.ComName().empty());
  ASSERT_EQ(link_.Open(peer.ComName() + " 115200"), 0);
  EXPECT_EQ(peer.pty().SlaveSpeedBps(), 115200u);
  EXPECT_EQ(peer.ListenBps(), 115200u);
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 115200u);
  EXPECT_GE(peer.FramesAtWrongSpeed(), 1);  // the direct try at 115200 went unheard

  peer.SetResponder(
      [](const Bytes& frame) { return std::vector<Bytes>{testing::ReplyFrame(frame, {0x21})}; });
  uint8_t reply[1500];
  const uint8_t request = 0x72;
  EXPECT_EQ(link_.Transact(1, &request, sizeof reply, reply, 100), 1);
  EXPECT_EQ(reply[0], 0x21);
}

TEST_F(PtyStartup, ALoaderNamingAnotherSpeedLeavesTheLineAtThatSpeed) {
  testing::PtyFramePeer peer(9600);
  peer.AnswerSpeedChangeWith(57600);
  ASSERT_EQ(link_.Open(peer.ComName() + " 115200"), 0);
  EXPECT_EQ(peer.pty().SlaveSpeedBps(), 57600u);
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 57600u);
}

}  // namespace
}  // namespace tarnlink
