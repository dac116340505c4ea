// The network channel's open, close and receive: what is acquired and released on every path,
// which addresses need a name lookup, and datagrams that do not fit.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/channels.h"
#include "link/link.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/link_under_test.h"
#include "testkit/loopback.h"
#include "testkit/udp_frame_peer.h"

namespace tarnlink {
namespace {

using testing::Bytes;
using testing::FakeUdpSocket;

// Adds nothing to LinkUnderTest: each test that needs a fake socket builds its own FakeUdpSocket
// over media_, and one test uses the real socket layer instead.
class NetChannel : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
};

// A dotted address is connected as given, so the lookup list stays empty, while a host name costs
// exactly one lookup of that name; each Open starts the socket layer and each Close cleans it up
// and closes the socket, hence the counts of 2.
TEST_F(NetChannel, ADottedAddressNeedsNoLookupAndAHostNameOne) {
  FakeUdpSocket socket{media_};
  ASSERT_EQ(link_.Net().Open("127.0.0.9", 2001), 0);
  EXPECT_TRUE(socket.lookups.empty());
  EXPECT_EQ(socket.connectedAddress, inet_addr("127.0.0.9"));
  EXPECT_EQ(socket.connectedPort, 2001);
  link_.Net().Close();

  // Registers the name so that its lookup resolves to 127.0.0.10.
  socket.AddHost("probe", inet_addr("127.0.0.10"));
  ASSERT_EQ(link_.Net().Open("probe", 2001), 0);
  EXPECT_EQ(socket.lookups, std::vector<std::string>{"probe"});
  EXPECT_EQ(socket.connectedAddress, inet_addr("127.0.0.10"));
  link_.Net().Close();
  EXPECT_EQ(socket.starts, 2);
  EXPECT_EQ(socket.cleanups, 2);
  EXPECT_EQ(socket.closes, 2);
}

// Whatever stage an open fails at, every start of the socket layer is matched by a cleanup and no
// socket is left open or used to send; creates is 0 when the failure comes before the socket
// exists and 1 when it comes after.
TEST_F(NetChannel, EveryFailedOpenReleasesWhatItTook) {
  struct Case {
    const char* what;
    const char* address;
    // Pointer to the fake's failure flag for this case; null means the address itself is what
    // fails.
    bool FakeUdpSocket::*fail;
    int result;
    int creates;
  };
  const Case cases[] = {
      {"socket layer", "127.0.0.9", &FakeUdpSocket::failStart, kNetSocketError, 0},
      {"unknown host", "no-such-probe", nullptr, kBadArgument, 0},
      {"all-ones address", "255.255.255.255", nullptr, kBadArgument, 0},
      {"socket", "127.0.0.9", &FakeUdpSocket::failCreate, kNetSocketError, 0},
      {"non-blocking mode", "127.0.0.9", &FakeUdpSocket::failNonBlocking, kNetSocketError, 1},
      {"connect", "127.0.0.9", &FakeUdpSocket::failConnect, kNetSocketError, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeUdpSocket socket{media_};
    // Sets the chosen failure flag on this case's fresh fake.
    if (c.fail) socket.*c.fail = true;
    // Goes through the link's spec string rather than Net().Open, so that the link's own open
    // state can be checked as well.
    EXPECT_EQ(link_.Open(std::string("NETWORK ") + c.address), c.result);
    EXPECT_EQ(socket.starts, socket.cleanups);
    EXPECT_EQ(socket.creates, c.creates);
    EXPECT_FALSE(socket.SocketOpen());
    EXPECT_TRUE(socket.sent.empty());
    EXPECT_FALSE(link_.IsOpen());
  }
}

TEST_F(NetChannel, CloseWithoutASocketOnlyStopsTheSocketLayer) {
  FakeUdpSocket socket{media_};
  ASSERT_EQ(link_.Net().Open("127.0.0.9", 2001), 0);
  link_.Net().Close();
  EXPECT_EQ(socket.closes, 1);
  // A second Close finds no socket to close, yet it still cleans up the socket layer, giving two
  // cleanups for one open.
  link_.Net().Close();
  EXPECT_EQ(socket.closes, 1);
  EXPECT_EQ(socket.cleanups, 2);
}

TEST_F(NetChannel, FailedSendsAndWaitsAreSocketErrors) {
  FakeUdpSocket socket{media_};
  ASSERT_EQ(link_.Net().Open("127.0.0.9", 2001), 0);
  uint8_t buffer[8];
  // A failing wait is reported as a socket error, not as a time-out.
  socket.failWait = true;
  EXPECT_EQ(link_.Net().Receive(sizeof buffer, buffer, 100), kNetSocketError);
  socket.failSend = true;
  EXPECT_EQ(link_.Net().Send(3, buffer), kNetSocketError);
  link_.Net().Close();
}

// On the real socket layer: a datagram longer than the buffer is a failed receive, never a cut
// frame; one that fits arrives whole.
TEST_F(NetChannel, ADatagramThatDoesNotFitIsAFailedReceive) {
  // An address of its own lets the peer bind the loader port without meeting another test's
  // socket.
  const std::string address = testing::UniqueLoopbackAddress();
  const int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kLoaderUdpPort);
  local.sin_addr.s_addr = inet_addr(address.c_str());
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);

  ASSERT_EQ(link_.Net().Open(address, kLoaderUdpPort), 0);
  const uint8_t hello[] = {0x00, 0x01, 0x01};
  // The peer learns the channel's source address from this datagram and replies to it.
  ASSERT_EQ(link_.Net().Send(sizeof hello, hello), 0);
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  uint8_t got[16];
  ASSERT_EQ(recvfrom(peer, got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 3);

  // The first datagram is one byte over the 1500-byte buffer; since the second Receive then gets
  // the one that fits, the oversized one was consumed rather than left queued.
  const Bytes big(1501, 0x42);
  const Bytes fits(1500, 0x43);
  sendto(peer, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  sendto(peer, fits.data(), fits.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  Bytes buffer(1500);
  EXPECT_EQ(link_.Net().Receive(1500, buffer.data(), 1000), kNetSocketError);
  EXPECT_EQ(link_.Net().Receive(1500, buffer.data(), 1000), 1500);
  EXPECT_EQ(buffer, fits);
  link_.Net().Close();
  close(peer);
}

TEST_F(NetChannel, StickyFailureUntilTheChannelIsOpenedAgain) {
  testing::UdpFramePeer peer;
  ASSERT_FALSE(peer.Address().empty());
  ASSERT_EQ(link_.Open(peer.Spec()), 0);
  uint8_t reply[16];
  const uint8_t request = 0x64;
  // The silent peer gets five transmissions, after which the channel stays failed: a second
  // Transact sends nothing at all.
  EXPECT_EQ(link_.Transact(1, &request, sizeof reply, reply, 0), kNoAnswer);  // the peer is silent
  EXPECT_EQ(peer.Requests().size(), 5u);
  EXPECT_EQ(link_.Transact(1, &request, sizeof reply, reply, 0), kNoAnswer);
  EXPECT_EQ(peer.Requests().size(), 5u);  // nothing more sent

  link_.Close();
  // kNotOpen is returned before the failure state is looked at.
  EXPECT_EQ(link_.Transact(1, &request, sizeof reply, reply, 0), kNotOpen);  // closed comes first

  peer.SetResponder(
      [](const Bytes& frame) { return std::vector<Bytes>{testing::ReplyFrame(frame, {0x01})}; });
  // Reopening clears the failure; 0x10 is byte 0 for sequence 0.
  ASSERT_EQ(link_.Open(peer.Spec()), 0);
  EXPECT_EQ(link_.Transact(1, &request, sizeof reply, reply, 0), 1);
  EXPECT_EQ(peer.Requests().back()[0], 0x10);  // the sequence starts again at 0
}

// A peer that floods the link with frames that are never the reply cannot keep it waiting for
// ever: the link sends again, and after five transmissions the transaction fails.
TEST_F(NetChannel, AFloodOfFramesThatAreNoReplyStillEndsTheTransaction) {
  FakeUdpSocket socket{media_};
  // The fake answers the start-up sync so that Open succeeds; that sync is the 1 in 1u + 5u below.
  socket.AnswerSync();
  ASSERT_EQ(link_.Open("NETWORK 127.0.0.9"), 0);
  // Byte 0 0x40 carries sequence 1 in its top two bits, so it never matches the request with
  // sequence 0.
  socket.Flood({0x40, 0x01, 0x00});  // sequence 1: never the reply to sequence 0
  uint8_t reply[16];
  const uint8_t request = 0x72;
  EXPECT_EQ(link_.Transact(1, &request, sizeof reply, reply, 0), kNoAnswer);
  // One sync plus five transmissions of the request.
  EXPECT_EQ(socket.sent.size(), 1u + 5u);
}

}  // namespace
}  // namespace tarnlink
