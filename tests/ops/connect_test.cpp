// Connect as an operation: its attempts, the fallback address, the observer that follows and
// stops the attempts, and the texts and identity it hands the front ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "ops/operator_texts.h"
#include "ops/probe_ops.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/link_under_test.h"
#include "testkit/recording_status.h"
#include "testkit/scripted_serial_port.h"
#include "testkit/virtual_clock.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink {
namespace {

using testing::FakeUdpSocket;
using testing::RecordingStatus;
using testing::VirtualClock;

class OpsConnectTest : public ::testing::Test {
 protected:
  static ConnectRequest Network(const std::string& address, const std::string& fallback) {
    ConnectRequest request;
    request.address = address;
    request.fallbackAddress = fallback;
    return request;
  }

  testing::LinkUnderTest probe_;
  ProbeContext context_{probe_.link_, probe_.loader_, probe_.reader_, {}};
  RecordingStatus status_;
};

// Nothing answers: every attempt is told to the observer with the address it opens, the last
// four at the fallback address when there is one, and at the configured one otherwise.
TEST_F(OpsConnectTest, ObserverFollowsEveryAttemptAndItsAddress) {
  const struct {
    const char* fallback;
    const char* lastFour;
  } cases[] = {{"127.0.0.2", "127.0.0.2"}, {"", "127.0.0.9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fallback);
    VirtualClock clock;
    FakeUdpSocket socket(probe_.media_, &clock);
    std::vector<ConnectAttempt> seen;
    status_.Clear();
    const ConnectResult result = OpConnect(context_, status_, Network("127.0.0.9", c.fallback), {},
                                           [&](const ConnectAttempt& attempt) {
                                             seen.push_back(attempt);
                                             return true;
                                           });
    ASSERT_EQ(seen.size(), 10u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(seen[i].number, i + 1);
      EXPECT_EQ(seen[i].of, 10);
      EXPECT_EQ(seen[i].address, i < 6 ? "127.0.0.9" : c.lastFour) << "attempt " << i + 1;
    }
    EXPECT_EQ(socket.creates, 10);
    EXPECT_EQ(socket.connectedAddress, socket.ParseDotted(c.lastFour));
    EXPECT_EQ(result.attemptsMade, 10);
    EXPECT_FALSE(result.stopped);
    EXPECT_FALSE(result.Passed());
    EXPECT_NE(result.code, 0);
    EXPECT_EQ(result.messageText, kCannotConnectText);
    EXPECT_EQ(result.statusText, kConnectFailedText);
    EXPECT_EQ(status_.Texts(), std::vector<std::string>{kConnectingText});
    EXPECT_FALSE(probe_.link_.IsOpen());
  }
}

// A front end that lets the operator stop: no attempt is made after the observer says no.
TEST_F(OpsConnectTest, ObserverStopsTheAttempts) {
  VirtualClock clock;
  FakeUdpSocket socket(probe_.media_, &clock);
  int told = 0;
  const ConnectResult result =
      OpConnect(context_, status_, Network("127.0.0.9", "127.0.0.2"), {}, [&](const ConnectAttempt& attempt) {
        ++told;
        return attempt.number < 3;
      });
  EXPECT_EQ(told, 3);
  EXPECT_EQ(socket.creates, 2);
  EXPECT_EQ(result.attemptsMade, 2);
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.Passed());
  EXPECT_EQ(result.messageText, kCannotConnectText);
  EXPECT_EQ(result.statusText, kConnectFailedText);
  EXPECT_FALSE(probe_.link_.IsOpen());
}

TEST_F(OpsConnectTest, StoppedBeforeTheFirstAttemptOpensNothing) {
  VirtualClock clock;
  FakeUdpSocket socket(probe_.media_, &clock);
  const ConnectResult result =
      OpConnect(context_, status_, Network("127.0.0.9", ""), {}, [](const ConnectAttempt&) { return false; });
  EXPECT_EQ(socket.creates, 0);
  EXPECT_EQ(result.attemptsMade, 0);
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.Passed());
  EXPECT_NE(result.code, 0);
  EXPECT_EQ(result.messageText, kCannotConnectText);
}

// The operator's stop, asked of the status line, ends the running attempt between two tries of
// its start-up instead of when the attempt would have ended on its own: no further sync frame,
// no further attempt, and the connect reports the stop.
TEST_F(OpsConnectTest, StatusLineStopEndsTheRunningAttemptBetweenTwoTries) {
  {
    SCOPED_TRACE("network: six syncs per attempt, stopped after the second of attempt 2");
    VirtualClock clock;
    FakeUdpSocket socket(probe_.media_, &clock);
    RecordingStatus status;
    status.StopWhen([&] { return socket.sent.size() >= 8; });
    const uint32_t start = clock.Now();
    const ConnectResult result = OpConnect(context_, status, Network("127.0.0.9", "127.0.0.2"), {});
    EXPECT_EQ(socket.sent.size(), 8u);
    EXPECT_EQ(socket.creates, 2);
    EXPECT_EQ(result.attemptsMade, 2);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.Passed());
    EXPECT_FALSE(probe_.link_.IsOpen());
    EXPECT_LE(clock.Now() - start, 8u * 500u + 50u) << "no wait after the stop";
  }
  {
    SCOPED_TRACE("serial: stopped during the first speed search, before 38400 bit/s");
    VirtualClock clock;
    testing::ScriptedSerialPort port(&clock, probe_.media_);
    port.listenBps = 0;
    // The direct try at 115200, then the search at 9600 and 19200.
    RecordingStatus status;
    status.StopWhen([&] { return port.frames.size() >= 3; });
    ConnectRequest request;
    request.portIndex = 5;
    request.speedIndex = 4;
    const ConnectResult result = OpConnect(context_, status, request, {});
    EXPECT_EQ(port.frames.size(), 3u);
    EXPECT_EQ(port.speedsTried.back(), 19200u);
    EXPECT_EQ(result.attemptsMade, 1);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(probe_.link_.IsOpen());
  }
  // The stop belongs to that connect: the link's next open runs its whole start-up.
  VirtualClock clock;
  FakeUdpSocket socket(probe_.media_, &clock);
  EXPECT_EQ(probe_.link_.Open("NETWORK 127.0.0.9"), kNoAnswer);
  EXPECT_EQ(socket.sent.size(), 6u);
}

// A probe that answers: one attempt, the channel stays open, and the result carries the
// identity, its texts and the MAC address.
TEST_F(OpsConnectTest, ProbeThatAnswersGivesItsIdentityAtTheFirstAttempt) {
  sim::ProbeConfig config;
  config.loaderVersion = 102;
  config.firmwareVersion = 101;
  config.serialNumber = "87654321";
  testing::SimOnLoopback sim(config);
  int told = 0;
  const ConnectResult result = OpConnect(context_, status_, Network(sim.address(), "127.0.0.2"), {},
                                         [&](const ConnectAttempt&) { return ++told > 0; });
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(result.Passed());
  EXPECT_TRUE(result.identified);
  EXPECT_EQ(result.identity.loaderVersion, 102);
  EXPECT_EQ(result.identity.loadedVersion, 101);
  EXPECT_EQ(result.identity.serialNumber, "87654321");
  EXPECT_EQ(result.identity.MacAddress(), "0A1F2E876543");
  EXPECT_EQ(result.loaderVersionText, "1.02");
  EXPECT_EQ(result.loadedVersionText, "1.01");
  EXPECT_EQ(result.statusText, kConnectPassedText);
  EXPECT_TRUE(result.messageText.empty());
  EXPECT_TRUE(probe_.link_.IsOpen());

  // Update with nothing to program only identifies the probe again.
  UpdateRequest request;
  request.program = false;
  const UpdateResult update = OpUpdate(context_, status_, request, result.identity);
  EXPECT_TRUE(update.Passed());
  EXPECT_EQ(update.identity.loadedVersion, 101);
  EXPECT_EQ(update.loadedVersionText, "1.01");
  EXPECT_EQ(update.statusText, kUpdatePassedText);

  // Leaving starts the firmware and closes the channel.
  status_.Clear();
  EXPECT_EQ(OpStartFirmware(context_, status_), 0);
  EXPECT_EQ(status_.Texts(), std::vector<std::string>{kStartingFirmwareText});
  EXPECT_FALSE(probe_.link_.IsOpen());
}

}  // namespace
}  // namespace tarnlink
