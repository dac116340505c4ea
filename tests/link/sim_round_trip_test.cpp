// One round trip with the simulated probe on each medium: the link's start-up and one request
// against a loader that speaks the whole protocol, not a script.
#include <gtest/gtest.h>

#include "link/channels.h"
#include "link/link.h"
#include "platform/serial_port.h"
#include "testkit/link_under_test.h"
#include "testkit/scripted_serial_port.h"
#include "testkit/virtual_clock.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink {
namespace {

int Identify(Link& link, uint8_t* reply, int capacity) {
  const uint8_t request = 'r';
  return link.Transact(1, &request, capacity, reply, 100);
}

class SimRoundTrip : public ::testing::Test, protected testing::LinkUnderTest {};

TEST_F(SimRoundTrip, OverUdp) {
  testing::SimOnLoopback sim;
  ASSERT_EQ(link_.Open(sim.Spec()), 0);
  uint8_t reply[1500];
  EXPECT_GT(Identify(link_, reply, sizeof reply), 0);
  EXPECT_EQ(sim->GetCounters().transmissions, 1u);
  link_.Close();
}

TEST_F(SimRoundTrip, OverAPtyFromItsStartSpeed) {
  testing::VirtualClock clock;  // the start-up's pauses pass without spinning
  testing::ClockedSerialPort port(clock, media_);
  testing::SimOnPty sim;  // the loader listens at 9600 bit/s first
  ASSERT_EQ(link_.Open(sim.Spec(115200)), 0);
  EXPECT_EQ(sim->LineSpeedBps(), 115200u);
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 115200u);
  uint8_t reply[1500];
  EXPECT_GT(Identify(link_, reply, sizeof reply), 0);
  EXPECT_EQ(sim->GetCounters().speedChanges, 1u);
  link_.Close();
}

}  // namespace
}  // namespace tarnlink
