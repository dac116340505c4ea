// Link::Open's reading of a ChannelSpec, Link::OpenChannel's spec building, the channel's lifetime
// and the trace of every frame; on a scripted COM port and a scripted socket.
#include <gtest/gtest.h>

#include <string>

#include "link/frame.h"
#include "link/link.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/link_under_test.h"
#include "testkit/scripted_serial_port.h"
#include "testkit/virtual_clock.h"

namespace tarnlink {
namespace {

using testing::Bytes;

// Both media are scripted at once, so each test can check that a spec reached only the channel it
// names.
class LinkOpenTest : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  // The socket answers the sync frame, and the port listens at 9600 bit/s unless a test changes
  // it.
  void SetUp() override {
    socket_.AnswerSync();
    port_.listenBps = 9600;
  }

  // The wanted speed as the start-up's direct try set it (after its probe of 115200 bit/s).
  uint32_t WantedSpeed() const { return port_.speedsTried.size() > 1 ? port_.speedsTried[1] : 0; }

  testing::VirtualClock clock_;
  testing::ScriptedSerialPort port_{&clock_, media_};
  testing::FakeUdpSocket socket_{media_, &clock_};
};

// As the cases show, the first token is the port name. A second token is read by its leading
// digits after an optional '+', and a missing speed means 115200; "-5" and an overlong number both
// end at 115200. The spec is cut at 80 characters: "COM3" and 74 blanks take 78, so only "96" of
// "9600" remains.
TEST_F(LinkOpenTest, SerialSpecs) {
  struct Case {
    std::string spec;
    const char* portName;
    uint32_t wantedBps;
  };
  const Case cases[] = {
      {"COM3", "COM3", 115200},
      {"COM3 9600", "COM3", 9600},
      {"   COM3     19200   ignored", "COM3", 19200},
      {"\\\\.\\COM12 57600", "\\\\.\\COM12", 57600},
      {"COMMA 38400", "COMMA", 38400},
      {"COM3 +38400", "COM3", 38400},
      {"COM3 38400baud", "COM3", 38400},
      {"COM3 -5", "COM3", 115200},           // read as a huge unsigned speed, lowered to the top
      {"COM3 99999999999", "COM3", 115200},  // saturates, then lowered
      {"COM3" + std::string(74, ' ') + "9600", "COM3", 96},  // cut at 80 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    // The tried speeds and the listening speed are reset for each case, so WantedSpeed reads only
    // this open's tries.
    port_.speedsTried.clear();
    port_.listenBps = 9600;
    const int result = link_.Open(c.spec);
    EXPECT_EQ(port_.openedName, c.portName);
    EXPECT_EQ(WantedSpeed(), c.wantedBps);
    EXPECT_EQ(result, c.wantedBps == 96 ? kNoAnswer : 0);  // 96 bit/s cannot be set
    // A serial spec never sends anything over the socket.
    EXPECT_TRUE(socket_.sent.empty());
  }
}

// As the cases show, keywords are matched with their case, a serial name must begin with "COM"
// ("COMMA" opens, "XCOM3" does not), and "NETWORK" must be a whole token followed by an address.
// Each refusal returns kBadArgument with no port opened and no socket started.
TEST_F(LinkOpenTest, SpecsThatAreNotRecognisedOpenNothing) {
  const char* specs[] = {"",
                         "   ",
                         "com3 9600",
                         "network 127.0.0.9",
                         "NETWORK",
                         "NETWORK   ",
                         "NETWORKS 127.0.0.9",
                         "XCOM3",
                         "tcp 127.0.0.9"};
  for (const char* spec : specs) {
    SCOPED_TRACE(spec);
    EXPECT_EQ(link_.Open(spec), kBadArgument);
    EXPECT_EQ(port_.opens, 0);
    EXPECT_EQ(socket_.starts, 0);
    EXPECT_FALSE(link_.IsOpen());
  }
}

// Blanks around the tokens are skipped and a third token is ignored; the expected address comes
// from the system socket's own ParseDotted, so its value is not written out by hand.
TEST_F(LinkOpenTest, NetworkSpecsTakeTheSecondToken) {
  ASSERT_EQ(link_.Open("NETWORK   127.0.0.9   more"), 0);
  EXPECT_EQ(socket_.connectedAddress, NewSystemUdpSocket()->ParseDotted("127.0.0.9"));
  EXPECT_EQ(socket_.connectedPort, kLoaderUdpPort);
  EXPECT_TRUE(link_.IsOpen());
}

// OpenChannel(3, 2, ...) builds a COM3 spec at 38400 bit/s and ignores the address; port 0 means
// the network, where the speed index is not checked.
TEST_F(LinkOpenTest, LinkOpenChannelBuildsTheSpecAndRefusesWhatIsOutsideTheLists) {
  ASSERT_EQ(link_.OpenChannel(3, 2, "ignored"), 0);
  EXPECT_EQ(port_.openedName, "COM3");
  EXPECT_EQ(WantedSpeed(), 38400u);

  ASSERT_EQ(link_.OpenChannel(0, 99, "127.0.0.9"), 0);  // the speed does not matter on the network
  EXPECT_FALSE(port_.IsOpen());                         // the serial channel was closed first
  EXPECT_EQ(socket_.connectedAddress, NewSystemUdpSocket()->ParseDotted("127.0.0.9"));

  // Speed indexes 5, -1 and 1 << 30 and ports 20 and -1 are refused. Each pair is tried while the
  // network channel is open, to show that the refusal closes it and leaves the port unopened.
  const int refused[][2] = {{3, 5}, {3, -1}, {3, 1 << 30}, {20, 0}, {-1, 0}};
  for (const auto& r : refused) {
    SCOPED_TRACE(std::to_string(r[0]) + " " + std::to_string(r[1]));
    ASSERT_EQ(link_.OpenChannel(0, 0, "127.0.0.9"), 0);
    const int opensBefore = port_.opens;
    EXPECT_EQ(link_.OpenChannel(r[0], r[1], ""), kBadArgument);
    EXPECT_FALSE(link_.IsOpen());  // a refused spec leaves no channel open
    EXPECT_FALSE(socket_.SocketOpen());
    EXPECT_EQ(port_.opens, opensBefore);
  }
  EXPECT_EQ(link_.OpenChannel(0, 0, ""), kBadArgument);  // "NETWORK " without an address
}

// A failed serial open after a network one still closes the socket and matches every start with a
// cleanup, so nothing stays open.
TEST_F(LinkOpenTest, ReopeningClosesTheOpenChannelAndAFailedOpenLeavesNoneOpen) {
  ASSERT_EQ(link_.Open("NETWORK 127.0.0.9"), 0);
  port_.failOpen = true;
  EXPECT_EQ(link_.Open("COM3"), kSerialPortError);
  EXPECT_FALSE(socket_.SocketOpen());
  EXPECT_EQ(socket_.starts, socket_.cleanups);
  EXPECT_FALSE(link_.IsOpen());
}

// Transact on a closed link returns kNotOpen and leaves reply untouched, whether nothing was
// opened or the channel was closed, and also for a length of -1; Close with nothing open returns
// 0.
TEST_F(LinkOpenTest, TransactionsNeedAnOpenChannel) {
  uint8_t reply[4] = {1, 2, 3, 4};
  const uint8_t request = 0x72;
  EXPECT_EQ(link_.Transact(1, &request, 4, reply, 100), kNotOpen);
  EXPECT_EQ(link_.Close(), 0);  // nothing open: nothing to do
  ASSERT_EQ(link_.Open("NETWORK 127.0.0.9"), 0);
  EXPECT_EQ(link_.Close(), 0);
  EXPECT_EQ(link_.Transact(1, &request, 4, reply, 100), kNotOpen);
  EXPECT_EQ(socket_.sent.size(), 1u);  // only the sync frame
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(link_.Transact(-1, &request, 4, reply, 100), kNotOpen);
}

// Keeps a copy of every frame passed to it; a received count of 0 or less is stored as an empty
// frame beside that count.
class RecordingTrace : public LinkTrace {
 public:
  void FrameSent(const uint8_t* frame, size_t length) override { sent.emplace_back(frame, frame + length); }
  void FrameReceived(const uint8_t* frame, int count) override {
    received.push_back(count > 0 ? Bytes(frame, frame + count) : Bytes{});
    counts.push_back(count);
  }
  std::vector<Bytes> sent, received;
  std::vector<int> counts;
};

// Over serial the trace sees the sync frame and the request in both directions; the reply starts
// with the request's byte0 because echo copies it.
TEST_F(LinkOpenTest, TheTraceSeesEveryFrameOnBothMedia) {
  RecordingTrace trace;
  link_.SetTrace(&trace);
  const auto echo = [](const Bytes& frame) { return std::vector<Bytes>{{frame[0], 0x01, 0x2A}}; };
  port_.responder = echo;
  port_.listenBps = 115200;
  ASSERT_EQ(link_.Open("COM1"), 0);
  const uint8_t request = 0x72;
  uint8_t reply[8];
  ASSERT_EQ(link_.Transact(1, &request, sizeof reply, reply, 100), 1);
  EXPECT_EQ(trace.sent, (std::vector<Bytes>{{0x00, 0x01, 0x01}, {0x10, 0x01, 0x72}}));
  EXPECT_EQ(trace.received, (std::vector<Bytes>{{0x00, 0x01, 0x01}, {0x10, 0x01, 0x2A}}));

  // Assigning a fresh record keeps the object that the link points at, so the second open is
  // traced into it from empty.
  trace = RecordingTrace{};
  socket_.Queue({});  // an empty datagram before the sync answer: a failed try, still traced
  ASSERT_EQ(link_.Open("NETWORK 127.0.0.9"), 0);
  EXPECT_EQ(trace.sent.size(), 2u);
  // Two frames go out and two receptions are traced: the empty datagram with count 0, then the
  // 3-byte sync answer.
  EXPECT_EQ(trace.counts, (std::vector<int>{0, 3}));
  // Detaches the trace before the local goes out of scope, since link_ belongs to the fixture and
  // outlives it.
  link_.SetTrace(nullptr);
}

}  // namespace
}  // namespace tarnlink
