// What each command grants the loader: one transmission per command, and the extra wait that
// the link adds to its network reply time-out (100 ms of its own).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/link.h"
#include "loader/loader.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/link_under_test.h"
#include "testkit/loopback.h"
#include "testkit/virtual_clock.h"

namespace tarnlink {
namespace {

using testing::Bytes;

// A well-behaved reply for each command letter.
Bytes ReplyPayload(const Bytes& request) {
  // The first byte of the request payload is the command letter, so each case answers one loader
  // command in the shape the loader code accepts.
  switch (request[0]) {
    case 'r':
      return {'R'};
    case 'd':
      return {'d', 0, 102, 0x30, 1, 0, 0, 0, 0, '1', '2', '3', '4', '5', '6', '7', '8', 0, 0, 0, 0};
    case 'e': {
      Bytes reply = {'e', 0, 0, 0, 0, 0, 0};
      // The reply is the 7-byte header plus as many 0xFF bytes as the big-endian length in request
      // bytes 5 and 6 asks for; ReadMemory(0x510, 1024) carries 0x04 0x00 there and gets 7 + 1024
      // = 1031 bytes back.
      reply.resize(7 + (request[5] << 8 | request[6]), 0xFF);
      return reply;
    }
    case 'g':
      return {'g', 0};
    case 'h':
      return {'h', 0, 0, 0, 0, 0};
  }
  // Letters with no case here, 'q' among them, get back just the letter.
  return {request[0]};
}

class ExtraWaitTest : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void SetUp() override {
    // The sync frame {0x00, 0x01, 0x01} is echoed as is. Any other frame is answered with a
    // two-byte header that keeps the request's top two bits and puts the payload length in the
    // rest, so a 21-byte identity payload gets {frame[0] & 0xC0, 21}.
    socket_.SetResponder([](const Bytes& frame) -> std::vector<Bytes> {
      if (frame == Bytes{0x00, 0x01, 0x01}) return {{0x00, 0x01, 0x01}};
      const Bytes payload = ReplyPayload(Bytes(frame.begin() + 2, frame.end()));
      Bytes reply = {static_cast<uint8_t>((frame[0] & 0xC0) | (payload.size() >> 8)),
                     static_cast<uint8_t>(payload.size())};
      reply.insert(reply.end(), payload.begin(), payload.end());
      return {reply};
    });
    ASSERT_EQ(link_.Open("NETWORK " + testing::UniqueLoopbackAddress()), 0);
    // Clearing after Open drops the sync frame and its wait, so each case counts only its own
    // command's traffic.
    socket_.sent.clear();
    socket_.waits.clear();
  }
  void TearDown() override { link_.Close(); }

  // Turns each recorded select time-out into milliseconds; {10 s, 100000 us} becomes 10100.
  std::vector<uint32_t> WaitsMs() const {
    std::vector<uint32_t> waits;
    for (const auto& w : socket_.waits) {
      waits.push_back(static_cast<uint32_t>(w.seconds * 1000 + w.microseconds / 1000));
    }
    return waits;
  }

  testing::VirtualClock clock_;
  testing::FakeUdpSocket socket_{media_, &clock_};
};

TEST_F(ExtraWaitTest, EachCommandIsOneTransactionWithItsOwnWait) {
  struct Case {
    const char* what;
    std::function<int()> command;
    std::vector<uint32_t> waitsMs;
  };
  uint8_t block[1024];
  uint32_t value = 0;
  uint16_t loaderVersion = 0, firmwareVersion = 0;
  std::string serial;
  // Each expected wait is the link's own 100 ms plus the command's extra wait. Identify makes two
  // transactions ('r' with 100, 'd' with 1000), and erase grants 10000 ms, hence 10100.
  const Case cases[] = {
      {"identify", [&] { return loader_.Identify(loaderVersion, firmwareVersion, serial); }, {200, 1100}},
      {"read", [&] { return loader_.ReadMemory(0x510, 1024, block); }, {200}},
      {"erase", [&] { return loader_.EraseSector(0x30000); }, {10100}},
      {"program", [&] { return loader_.ProgramBlock(0x100000, 1024, block, value); }, {1100}},
      {"start firmware", [&] { return loader_.StartFirmware(); }, {300}},
  };
  for (const Case& c : cases) {
    socket_.sent.clear();
    socket_.waits.clear();
    // Each command must succeed with exactly one datagram sent per expected wait, so no command
    // may retransmit against this responder.
    EXPECT_EQ(c.command(), 0) << c.what;
    EXPECT_EQ(WaitsMs(), c.waitsMs) << c.what;
    EXPECT_EQ(socket_.sent.size(), c.waitsMs.size()) << c.what;
  }
}

}  // namespace
}  // namespace tarnlink
