// The simulated probe on a pty: bytes understood only at its own line speed, the start-up
// frames, and the link's speed search against it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "link/channels.h"
#include "link/envelope.h"
#include "link/link.h"
#include "testkit/link_under_test.h"
#include "tests/sim/link_fixture.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::SimOnPty;

// The tool's end of the line, without the link: set a speed, send a frame, read one back.
class RawLine {
 public:
  explicit RawLine(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~RawLine() { ::close(fd_); }

  void SetSpeed(speed_t speed) {
    termios settings{};
    ::tcgetattr(fd_, &settings);
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, speed);
    ::tcsetattr(fd_, TCSANOW, &settings);
  }
  void SendFrame(const Bytes& frame) {
    const Bytes envelope = EncodeEnvelope(frame);
    ASSERT_EQ(::write(fd_, envelope.data(), envelope.size()), static_cast<ssize_t>(envelope.size()));
  }
  // The next frame, or nothing when no byte comes for waitMs.
  Bytes ReceiveFrame(int waitMs = 2000) {
    Bytes buffer(1500);
    EnvelopeDecoder decoder(buffer.data(), buffer.size());
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      uint8_t byte;
      if (::poll(&p, 1, waitMs) != 1 || ::read(fd_, &byte, 1) != 1) return {};
      if (decoder.Feed(byte) == EnvelopeDecoder::Step::kFrame) {
        buffer.resize(static_cast<size_t>(decoder.Result()));
        return buffer;
      }
    }
  }

 private:
  int fd_;
};

TEST(SimPty, UnderstandsOnlyItsOwnLineSpeed) {
  SimOnPty sim({}, 0);
  RawLine line(sim.devicePath());
  line.SetSpeed(B19200);
  line.SendFrame({0x00, 0x01, 0x01});
  EXPECT_TRUE(line.ReceiveFrame(300).empty());
  EXPECT_GT(sim->GetCounters().noiseBytes, 0u);
  EXPECT_EQ(sim->GetCounters().syncFrames, 0u);

  line.SetSpeed(B9600);
  line.SendFrame({0x00, 0x01, 0x01});
  EXPECT_EQ(line.ReceiveFrame().size(), 3u);
  line.SendFrame({0x50, 0x01, 'd'});
  const Bytes identity = line.ReceiveFrame();
  ASSERT_EQ(identity.size(), 23u);
  EXPECT_EQ(identity[0] >> 6, 1);
  EXPECT_EQ(identity[2], 'd');
}

TEST(SimPty, SpeedChangeAnswersAndMovesToTheNamedSpeed) {
  struct Case {
    uint32_t answeredSpeedBps, expectedBps;
  } cases[] = {{0, 115200}, {57600, 57600}};
  for (const auto& c : cases) {
    ProbeConfig config;
    config.answeredSpeedBps = c.answeredSpeedBps;
    SimOnPty sim(config, 0);
    RawLine line(sim.devicePath());
    line.SetSpeed(B9600);
    line.SendFrame({0x00, 0x05, 0x03, 0x00, 0x01, 0xC2, 0x00});
    const Bytes answer = line.ReceiveFrame();
    ASSERT_EQ(answer.size(), 7u);
    EXPECT_EQ(uint32_t{answer[3]} << 24 | answer[4] << 16 | answer[5] << 8 | answer[6], c.expectedBps);
    for (int i = 0; i < 100 && sim->LineSpeedBps() != c.expectedBps; ++i) ::usleep(10'000);
    EXPECT_EQ(sim->LineSpeedBps(), c.expectedBps);
  }
}

TEST(SimPty, PacedLineTakesItsTimeForALongReply) {
  ProbeConfig config;
  config.startSpeedBps = 115200;
  config.faults.paceLine = true;
  SimOnPty sim(config, 0);
  RawLine line(sim.devicePath());
  line.SetSpeed(B115200);
  const auto start = std::chrono::steady_clock::now();
  line.SendFrame({0x10, 0x07, 'e', 0x00, 0x01, 0x00, 0x00, 0x04, 0x00});
  EXPECT_EQ(line.ReceiveFrame().size(), 2u + 7u + 1024u);
  // At least 1033 bytes of 10 bit times each (a lower bound only: a busy machine is slower).
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::microseconds(1033 * 10'000'000LL / 115200));
}

TEST(SimPty, ComLinkLeadsToThePtyAndGoesAwayAtStop) {
  SimOnPty sim({}, 9);
  const auto link = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Korvane/Tarnlink/ports/COM9";
  EXPECT_EQ(std::filesystem::read_symlink(link), sim.devicePath());
  sim->Stop();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

using SimPtyLink = WithLink;

TEST_F(SimPtyLink, SpeedSearchFindsTheLoaderAndMovesItToTheWantedSpeed) {
  ProbeConfig config;
  config.startSpeedBps = 38400;
  SimOnPty sim(config);
  ASSERT_EQ(link_.Open(sim.Spec(115200)), 0);
  EXPECT_EQ(sim->LineSpeedBps(), 115200u);
  EXPECT_EQ(sim->GetCounters().speedChanges, 1u);
  uint8_t reply[kMaxFrameBytes];
  const uint8_t identify[] = {'d'};
  EXPECT_EQ(link_.Transact(1, identify, sizeof reply, reply, 1000), 21);
}

TEST_F(SimPtyLink, LinkEndsAtTheSpeedTheLoaderAnswered) {
  ProbeConfig config;
  config.answeredSpeedBps = 19200;
  config.faults.corruptBytes = 0.002;  // the odd broken byte costs a retransmission, nothing more
  SimOnPty sim(config);
  ASSERT_EQ(link_.Open(sim.Spec(115200)), 0);
  EXPECT_EQ(sim->LineSpeedBps(), 19200u);
  uint8_t reply[kMaxFrameBytes];
  const uint8_t read[] = {'e', 0x00, 0x01, 0x00, 0x00, 0x00, 0x40};
  ASSERT_EQ(link_.Transact(sizeof read, read, sizeof reply, reply, 100), 7 + 64);
  EXPECT_EQ(Bytes(reply + 7, reply + 71), sim->ReadFlash(0x10000, 64));
}

// A loader that answers the speed change with a speed outside the Speed list is followed to that
// speed, since the serial driver can take it.
TEST_F(SimPtyLink, LinkFollowsAnAnsweredSpeedOutsideTheSpeedList) {
  ProbeConfig config;
  config.answeredSpeedBps = 230400;
  SimOnPty sim(config);
  ASSERT_EQ(link_.Open(sim.Spec(115200)), 0);
  EXPECT_EQ(sim->LineSpeedBps(), 230400u);
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 230400u);
  uint8_t reply[kMaxFrameBytes];
  const uint8_t read[] = {'e', 0x00, 0x01, 0x00, 0x00, 0x00, 0x40};
  ASSERT_EQ(link_.Transact(sizeof read, read, sizeof reply, reply, 100), 7 + 64);
  EXPECT_EQ(Bytes(reply + 7, reply + 71), sim->ReadFlash(0x10000, 64));
}

}  // namespace
}  // namespace tarnlink::sim
