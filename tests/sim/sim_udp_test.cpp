// The simulated probe on UDP: raw datagrams for what the link never sends, and the link itself
// for one whole round trip.
#include <gtest/gtest.h>

#include <thread>

#include "link/link.h"
#include "testkit/link_under_test.h"
#include "testkit/loopback.h"
#include "tests/sim/link_fixture.h"
#include "tests/sim/raw_client.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::SimOnLoopback;

// Request header 0x90 carries sequence 2 (0x90 >> 6), which the reply must repeat. The payload
// length is the low three bits of byte 0 and all of byte 1; for a 3-byte reply that gives 0 << 8 |
// 1 = 1.
TEST(SimUdp, AnswersSyncAndEchoesSequenceBits) {
  SimOnLoopback sim;
  RawUdpClient client(sim.address(), 2001);
  EXPECT_EQ(client.Exchange({0x00, 0x01, 0x01}).size(), 3u);
  const Bytes reply = client.Exchange({0x90, 0x01, 'r'});  // sequence 2
  ASSERT_GE(reply.size(), 3u);
  EXPECT_EQ(reply[0] >> 6, 2);
  EXPECT_EQ(reply.size() - 2, size_t{(reply[0] & 7u) << 8 | reply[1]});
  EXPECT_NE(reply[2], 'r');
  // The sync counts only as a sync frame; the 'r' is the single transmission, and it is tallied
  // under its command letter.
  const auto counters = sim->GetCounters();
  EXPECT_EQ(counters.syncFrames, 1u);
  EXPECT_EQ(counters.transmissions, 1u);
  EXPECT_EQ(counters.requests.at('r'), 1u);
}

TEST(SimUdp, GarbageIsIgnoredAndServiceGoesOn) {
  SimOnLoopback sim;
  RawUdpClient client(sim.address(), 2001);
  // None of the six datagrams is a valid request, and each is counted as ignored. They are an
  // empty one, a single byte, a length of 5 with one payload byte, and a length of 0x7FF (2047)
  // with one. Then comes a 0x28 header, and 3000 bytes whose 2998 after the header exceed any
  // 11-bit length.
  for (const Bytes& junk : {Bytes{}, Bytes{0x10}, Bytes{0x10, 0x05, 'r'}, Bytes{0x17, 0xFF, 'r'},
                            Bytes{0x28, 0x01, 0x01}, Bytes(3000, 0x10)}) {
    client.Send(junk);
  }
  EXPECT_TRUE(client.Receive(200).empty());
  EXPECT_EQ(client.Exchange({0x10, 0x01, 'd'}).size(), 2u + 21u);
  EXPECT_EQ(sim->GetCounters().framesIgnored, 6u);
}

// 'q' is answered with its own sequence 0 and starts the firmware. From then on even a sync gets
// nothing until ResetLoader puts the probe back in the loader.
TEST(SimUdp, AfterQuitSilentUntilReset) {
  SimOnLoopback sim;
  RawUdpClient client(sim.address(), 2001);
  EXPECT_EQ(client.Exchange({0x10, 0x01, 'q'}), (Bytes{0x00, 0x01, 'q'}));
  EXPECT_TRUE(sim->FirmwareStarted());
  EXPECT_TRUE(client.Exchange({0x00, 0x01, 0x01}, 200).empty());
  sim->ResetLoader();
  EXPECT_EQ(client.Exchange({0x00, 0x01, 0x01}).size(), 3u);
}

// The erase takes 800 ms. Resending the identical request, with the same sequence, while it runs
// brings a notice {0x08, 0x01, 'g'} and then the one real reply. The resend counts as a request
// and as a duplicate.
TEST(SimUdp, BusyLoaderSendsNoticeAndThenTheReply) {
  ProbeConfig config;
  config.faults.commandDelayMs['g'] = 800;
  SimOnLoopback sim(config);
  RawUdpClient client(sim.address(), 2001);
  const Bytes erase{0x50, 0x05, 'g', 0x00, 0x10, 0x00, 0x00};
  client.Send(erase);
  EXPECT_TRUE(client.Receive(50).empty()) << "the erase still runs";
  EXPECT_EQ(client.Exchange(erase), (Bytes{0x08, 0x01, 'g'}));
  EXPECT_EQ(client.Receive(), (Bytes{0x40, 0x02, 'g', 0x00}));
  const auto counters = sim->GetCounters();
  EXPECT_EQ(counters.noticesSent, 1u);
  EXPECT_EQ(counters.duplicates, 1u);
  EXPECT_EQ(counters.requests.at('g'), 2u);
}

// The repeat has the same sequence, so the stored reply is sent again. Writing 0xFF back first
// shows whether the program ran a second time.
TEST(SimUdp, RepeatedRequestGetsTheSameReplyWithoutRunningAgain) {
  SimOnLoopback sim;
  RawUdpClient client(sim.address(), 2001);
  const Bytes program{0x10, 0x08, 'h', 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x0F};
  const Bytes first = client.Exchange(program);
  sim->WriteFlash(0x100000, Bytes{0xFF});  // a second run would program it again
  EXPECT_EQ(client.Exchange(program), first);
  EXPECT_EQ(sim->ReadFlash(0x100000, 1)[0], 0xFF);
  EXPECT_EQ(sim->GetCounters().duplicates, 1u);
}

// Runs 16 requests twice with seed 42 and compares which replies were dropped. With a drop rate of
// 0.5 the pattern must hold both outcomes.
TEST(SimUdp, SameSeedGivesTheSameFaults) {
  // Which requests lost their replies, read from the counters so that no wait decides it.
  auto run = [](uint64_t seed) {
    ProbeConfig config;
    config.faults.seed = seed;
    config.faults.dropReplies = 0.5;
    SimOnLoopback sim(config);
    RawUdpClient client(sim.address(), 2001);
    std::string answered;
    uint64_t dropped = 0;
    for (uint64_t i = 0; i < 16; ++i) {
      // Header 0x10 with sequence i & 3 in the top bits, so consecutive requests never share a
      // sequence and none is taken for a duplicate.
      client.Send({static_cast<uint8_t>(0x10 | (i & 3) << 6), 0x01, 'd'});
      // Waits up to 500 × 2 ms = 1 s for transmission i + 1 to be counted. The drop counter is
      // then read after the decision for this request.
      for (int wait = 0; wait < 500 && sim->GetCounters().transmissions <= i; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      const uint64_t droppedNow = sim->GetCounters().repliesDropped;
      answered += droppedNow > dropped ? '-' : '+';
      dropped = droppedNow;
    }
    return answered;
  };
  const std::string first = run(42);
  EXPECT_EQ(run(42), first);
  EXPECT_NE(first.find('-'), std::string::npos);
  EXPECT_NE(first.find('+'), std::string::npos);
}

TEST(SimUdp, RefusesAddressesOutsideLoopback) {
  SimProbe probe;
  EXPECT_FALSE(probe.StartUdp("0.0.0.0", 2001));
  EXPECT_FALSE(probe.StartUdp("localhost", 2001));
  EXPECT_NE(probe.LastError().find("127.0.0.0/8"), std::string::npos);
}

using SimUdpLink = WithLink;

TEST_F(SimUdpLink, IdentifiesThroughTheLink) {
  ProbeConfig config;
  config.serialNumber = "24681357";
  SimOnLoopback sim(config);
  ASSERT_EQ(link_.Open(sim.Spec()), 0);
  uint8_t reply[kMaxFrameBytes];
  const uint8_t probe[] = {'r'};
  ASSERT_GT(link_.Transact(1, probe, sizeof reply, reply, 100), 0);
  EXPECT_NE(reply[0], 'r');
  const uint8_t identify[] = {'d'};
  ASSERT_EQ(link_.Transact(1, identify, sizeof reply, reply, 1000), 21);
  // Bytes 9 to 16 of the 21-byte identity reply hold the configured serial as text.
  EXPECT_EQ(std::string(reply + 9, reply + 17), "24681357");
}

// Writes twelve 4-byte blocks through the link despite dropped replies, stale sequences and wrong
// lengths. More than 12 transmissions and a non-zero duplicate count show the link retransmitted
// and the probe recognised the repeats.
TEST_F(SimUdpLink, LinkRidesOutDroppedRepliesAndStaleSequences) {
  ProbeConfig config;
  config.faults.seed = 7;
  config.faults.dropReplies = 0.2;
  config.faults.staleSequence = 0.05;
  config.faults.wrongLength = 0.05;
  SimOnLoopback sim(config);
  ASSERT_EQ(link_.Open(sim.Spec()), 0);
  uint8_t reply[kMaxFrameBytes];
  for (uint32_t block = 0; block < 12; ++block) {
    const uint32_t address = 0x100000 + block * 4;
    // Address bytes come out big-endian as 0, address >> 16, 0, low byte; this holds because the
    // middle byte is 0 for 0x100000 to 0x10002C. The count is 0x0004, followed by DE AD BE and the
    // block number.
    const uint8_t program[] = {
        'h',  0,    static_cast<uint8_t>(address >> 16), 0, static_cast<uint8_t>(address), 0, 4, 0xDE,
        0xAD, 0xBE, static_cast<uint8_t>(block)};
    ASSERT_EQ(link_.Transact(sizeof program, program, sizeof reply, reply, 100), 6) << "block " << block;
    EXPECT_EQ(reply[1], 0);
  }
  // The last block, 11, lands at 0x100000 + 11 × 4 = 0x10002C.
  EXPECT_EQ(sim->ReadFlash(0x10002C, 4), (Bytes{0xDE, 0xAD, 0xBE, 11}));
  const auto counters = sim->GetCounters();
  EXPECT_GT(counters.transmissions, 12u);
  EXPECT_GT(counters.repliesDropped, 0u);
  EXPECT_GT(counters.duplicates, 0u);
}

}  // namespace
}  // namespace tarnlink::sim
