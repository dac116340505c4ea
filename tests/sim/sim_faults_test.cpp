// Each fault of the simulated probe, seen in the raw datagrams it sends.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "tests/sim/raw_client.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::SimOnLoopback;

// Request header 0x50 carries sequence 1 (0x50 >> 6) and length 1, so the payload is the single
// command byte 'd'.
const Bytes kIdentify{0x50, 0x01, 'd'};  // sequence 1

// Sends one 'r' request with sequence 1 to a fresh probe per fault and compares the first two
// datagrams back. The unfaulted answer {0x40, 0x03, 'R', 'D', 'Y'} is the reference. A stale
// sequence clears the top bits to 0x00. A wrong length claims 4 bytes for a 3-byte payload.
// Notices put {0x08, 0x01, 'r'} ahead of the real reply.
TEST(SimFaults, EachFaultShapesTheAnswer) {
  struct Case {
    const char* name;
    // Sets exactly one fault on the config. The rate fields get 1 so that the single request is
    // always hit.
    void (*set)(Faults&);
    // Compared with Exchange's result, and an empty vector is also what a timeout returns, so
    // "none" and "silence" are the same expectation.
    Bytes first;   // the first datagram back (empty: none)
    Bytes second;  // the one after it (empty: none)
  } cases[] = {
      {"none", [](Faults&) {}, {0x40, 0x03, 'R', 'D', 'Y'}, {}},
      {"dropRequests", [](Faults& f) { f.dropRequests = 1; }, {}, {}},
      {"dropReplies", [](Faults& f) { f.dropReplies = 1; }, {}, {}},
      {"staleSequence", [](Faults& f) { f.staleSequence = 1; }, {0x00, 0x03, 'R', 'D', 'Y'}, {}},
      {"wrongLength", [](Faults& f) { f.wrongLength = 1; }, {0x40, 0x04, 'R', 'D', 'Y'}, {}},
      {"notices", [](Faults& f) { f.notices = 1; }, {0x08, 0x01, 'r'}, {0x40, 0x03, 'R', 'D', 'Y'}},
      {"echoR", [](Faults& f) { f.echoR = true; }, {0x40, 0x01, 'r'}, {}},
      {"stopAfterRequests", [](Faults& f) { f.stopAfterRequests = 0; }, {}, {}},
  };
  // Each case gets its own probe and client, so no fault or sequence state carries into the next
  // case.
  for (const auto& c : cases) {
    ProbeConfig config;
    c.set(config.faults);
    SimOnLoopback sim(config);
    RawUdpClient client(sim.address(), 2001);
    // Waits end early when a datagram comes; only the expected silences cost their time.
    EXPECT_EQ(client.Exchange({0x50, 0x01, 'r'}, c.first.empty() ? 100 : 2000), c.first) << c.name;
    // A second datagram is looked for only in the notices case; elsewhere a 50 ms silence confirms
    // nothing else was sent.
    EXPECT_EQ(client.Receive(c.second.empty() ? 50 : 2000), c.second) << c.name;
  }
}

// Identity comes back as 2 + 20 bytes instead of the usual 23. Erase and program fail only at the
// chosen addresses. Address bytes 0x00 0x00 0x40 0x00 hit the erase failure at 0x4000 and give
// status 1, while 0x6000 gives status 0. Headers 0x10 and 0x50 come back as 0x00 and 0x40, keeping
// sequences 0 and 1.
TEST(SimFaults, ShortIdentityAndChosenFailures) {
  ProbeConfig config;
  config.faults.shortIdentity = true;
  config.faults.eraseFailAt = {0x4000};
  config.faults.programFailAt = {0x100400};
  SimOnLoopback sim(config);
  RawUdpClient client(sim.address(), 2001);
  EXPECT_EQ(client.Exchange(kIdentify).size(), 2u + 20u);
  EXPECT_EQ(client.Exchange({0x10, 0x05, 'g', 0x00, 0x00, 0x40, 0x00}), (Bytes{0x00, 0x02, 'g', 1}));
  EXPECT_EQ(client.Exchange({0x50, 0x05, 'g', 0x00, 0x00, 0x60, 0x00}), (Bytes{0x40, 0x02, 'g', 0}));
  // Program request: 'h', address 0x00100400, count 0x0001, one data byte; its length is 1 + 4 + 2
  // + 1 = 8. Byte 3 of the reply is the status, 1 for the chosen failure.
  EXPECT_EQ(client.Exchange({0x90, 0x08, 'h', 0x00, 0x10, 0x04, 0x00, 0x00, 0x01, 0x00}).at(3), 1);
}

// With stopAfterRequests = 2, the third request and even a sync go unanswered. Clearing the faults
// through SetFaults brings the same probe back without a restart.
TEST(SimFaults, StopsAnsweringAfterTheGivenNumberOfRequests) {
  ProbeConfig config;
  config.faults.stopAfterRequests = 2;
  SimOnLoopback sim(config);
  RawUdpClient client(sim.address(), 2001);
  EXPECT_FALSE(client.Exchange({0x10, 0x01, 'r'}).empty());
  EXPECT_FALSE(client.Exchange({0x50, 0x01, 'r'}).empty());
  EXPECT_TRUE(client.Exchange({0x90, 0x01, 'r'}, 100).empty());
  EXPECT_TRUE(client.Exchange({0x00, 0x01, 0x01}, 100).empty()) << "a dead probe answers nothing";
  sim->SetFaults({});
  EXPECT_FALSE(client.Exchange({0xD0, 0x01, 'r'}).empty());
}

// The reply is held 200 ms. A 20 ms wait sees nothing, but the reply still arrives later, so a
// delay is not a drop.
TEST(SimFaults, DelayedReplyComesLate) {
  ProbeConfig config;
  config.faults.replyDelayMs = 200;
  SimOnLoopback sim(config);
  RawUdpClient client(sim.address(), 2001);
  EXPECT_TRUE(client.Exchange(kIdentify, 20).empty());
  EXPECT_EQ(client.Receive().size(), 23u);
}

// After 'q' the firmware runs for resetAfterQuitMs. The loop polls for up to 100 × 20 ms = 2 s
// until FirmwareStarted turns false, then a sync is answered again.
TEST(SimFaults, BackInTheLoaderAfterTheFirmwareRanItsTime) {
  ProbeConfig config;
  config.resetAfterQuitMs = 100;
  SimOnLoopback sim(config);
  RawUdpClient client(sim.address(), 2001);
  EXPECT_EQ(client.Exchange({0x10, 0x01, 'q'}).size(), 3u);
  for (int i = 0; i < 100 && sim->FirmwareStarted(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(sim->FirmwareStarted());
  EXPECT_EQ(client.Exchange({0x00, 0x01, 0x01}).size(), 3u);
}

// The log callback runs on whatever thread the probe uses, so lines are gathered under a mutex.
// The lambda captures shared_ptrs by value to keep both alive as long as the config's copy.
TEST(SimFaults, VerboseTellsOneLinePerCommand) {
  auto lines = std::make_shared<std::vector<std::string>>();
  auto mutex = std::make_shared<std::mutex>();
  ProbeConfig config;
  config.verbose = true;
  config.log = [=](const std::string& line) {
    std::lock_guard lock(*mutex);
    lines->push_back(line);
  };
  SimOnLoopback sim(config);
  RawUdpClient client(sim.address(), 2001);
  client.Exchange({0x10, 0x05, 'g', 0x00, 0x10, 0x00, 0x00});
  client.Exchange(kIdentify);
  // Stopping first means no further line can be appended while the vector is read.
  sim->Stop();
  std::lock_guard lock(*mutex);
  ASSERT_EQ(lines->size(), 2u);
  // 'g' with address bytes 0x00 0x10 0x00 0x00 is logged as 0x100000 with its status.
  EXPECT_NE(lines->at(0).find("'g' 0x100000: status 0"), std::string::npos) << lines->at(0);
  EXPECT_NE(lines->at(1).find("'d': loader 102, firmware 0, serial 12345678"), std::string::npos)
      << lines->at(1);
}

}  // namespace
}  // namespace tarnlink::sim
