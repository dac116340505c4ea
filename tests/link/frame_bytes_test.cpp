// The bytes on the wire: link frames, their serial envelopes and their datagrams, as one table of
// inputs and expected outputs; then the same bytes as the channels really send them.
#include <gtest/gtest.h>

#include <vector>

#include "link/channels.h"
#include "link/envelope.h"
#include "link/frame.h"
#include "link/link.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/link_under_test.h"
#include "testkit/scripted_serial_port.h"
#include "testkit/virtual_clock.h"

namespace tarnlink {
namespace {

using testing::Bytes;

// Copies any range with begin and end, here the array that SpeedChangeFrame returns, into Bytes.
Bytes Of(const auto& array) { return Bytes(array.begin(), array.end()); }

struct EnvelopeCase {
  const char* what;
  Bytes frame;
  Bytes envelope;
};

// As the rows show, each envelope is 0x10 0x02, then the frame with every 0x10 doubled, then 0x10
// 0x03, then a check byte that is also doubled when it is 0x10. The check byte is the XOR of the
// unescaped frame bytes: for the first request 0x10 ^ 0x01 ^ 0x72 = 0x63, and for the empty frame
// it is 0. The speed-change payload holds the speed as four big-endian bytes after 0x03: 115200 is
// 0x0001C200.
const EnvelopeCase kEnvelopes[] = {
    {"sync frame", {0x00, 0x01, 0x01}, {0x10, 0x02, 0x00, 0x01, 0x01, 0x10, 0x03, 0x00}},
    {"speed change to 115200",
     Of(SpeedChangeFrame(115200)),
     {0x10, 0x02, 0x00, 0x05, 0x03, 0x00, 0x01, 0xC2, 0x00, 0x10, 0x03, 0xC5}},
    {"speed change to 9600",
     Of(SpeedChangeFrame(9600)),
     {0x10, 0x02, 0x00, 0x05, 0x03, 0x00, 0x00, 0x25, 0x80, 0x10, 0x03, 0xA3}},
    {"first request 'r'", {0x10, 0x01, 0x72}, {0x10, 0x02, 0x10, 0x10, 0x01, 0x72, 0x10, 0x03, 0x63}},
    {"checksum 0x10 is doubled", {0x00, 0x10}, {0x10, 0x02, 0x00, 0x10, 0x10, 0x10, 0x03, 0x10, 0x10}},
    {"empty frame", {}, {0x10, 0x02, 0x10, 0x03, 0x00}},
    {"DLE, STX, ETX inside",
     {0x10, 0x02, 0x10, 0x03},
     {0x10, 0x02, 0x10, 0x10, 0x02, 0x10, 0x10, 0x03, 0x10, 0x03, 0x01}},
};

// The decoder must answer kMore for every byte but the last and kFrame exactly on the last one,
// after which Result gives the frame length in buffer.
TEST(FrameBytes, EnvelopesEncodeAndDecodeBackToTheFrame) {
  for (const auto& c : kEnvelopes) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EncodeEnvelope(c.frame), c.envelope);
    EXPECT_LE(c.envelope.size(), MaxEnvelopeBytes(c.frame.size()));
    uint8_t buffer[kMaxFrameBytes];
    EnvelopeDecoder decoder(buffer, sizeof buffer);
    int result = -1;
    for (size_t i = 0; i < c.envelope.size(); ++i) {
      const auto step = decoder.Feed(c.envelope[i]);
      ASSERT_EQ(step,
                i + 1 < c.envelope.size() ? EnvelopeDecoder::Step::kMore : EnvelopeDecoder::Step::kFrame);
      // Read after every step, but only the value after the last byte is used.
      result = decoder.Result();
    }
    EXPECT_EQ(Bytes(buffer, buffer + result), c.frame);
  }
}

// Every frame byte is doubled, and with an even count of 0x10 the check byte is 0 and stays
// single, so the envelope comes out exactly one byte under MaxEnvelopeBytes.
TEST(FrameBytes, TheLargestFrameOfAllDleStaysWithinTheLargestEnvelope) {
  const Bytes frame(kMaxFrameBytes, 0x10);  // checksum 0: an even number of 0x10
  EXPECT_EQ(EncodeEnvelope(frame).size(), MaxEnvelopeBytes(kMaxFrameBytes) - 1);
  EXPECT_EQ(MaxEnvelopeBytes(kMaxFrameBytes), 3006u);
}

struct HeaderCase {
  unsigned sequence;
  uint8_t kind;
  unsigned length;
  uint8_t byte0, byte1;
};

// The rows show byte0 as sequence mod 4 in the top two bits, the kind below them (0x10 request,
// 0x08 notice) and the length's high three bits at the bottom, while byte1 holds its low eight
// bits. For example, 1498 = 0x5DA with sequence 1 gives 0x40 + 0x10 + 0x05 = 0x55 and 0xDA.
// Sequence 4 wraps to the same byte as 0.
TEST(FrameBytes, HeadersCarrySequenceKindAndLength) {
  const HeaderCase cases[] = {
      {0, kKindRequest, 1, 0x10, 0x01}, {1, kKindRequest, 1, 0x50, 0x01}, {2, kKindRequest, 1, 0x90, 0x01},
      {3, kKindRequest, 1, 0xD0, 0x01}, {4, kKindRequest, 1, 0x10, 0x01}, {1, kKindRequest, 1498, 0x55, 0xDA},
      {0, kKindNotice, 1, 0x08, 0x01},  {2, 0, 0x7FF, 0x87, 0xFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameByte0(c.sequence, c.kind, c.length), c.byte0) << c.sequence << " " << c.length;
    EXPECT_EQ(FrameByte1(c.length), c.byte1);
    EXPECT_EQ(FrameSequence(c.byte0), c.sequence % 4);
    EXPECT_EQ(FrameKind(c.byte0), c.kind);
    EXPECT_EQ(FramePayloadLength(c.byte0, c.byte1), c.length);
  }
  // IsNoticeFrame needs the notice kind and a length matching the header: one payload byte plus
  // two header bytes is 3, so 4 is refused, and so is the request kind.
  const uint8_t notice[] = {0x08, 0x01, 0x7E};
  const uint8_t request[] = {0x10, 0x01, 0x7E};
  EXPECT_TRUE(IsNoticeFrame(notice, 3));
  EXPECT_FALSE(IsNoticeFrame(notice, 4));
  EXPECT_FALSE(IsNoticeFrame(request, 3));
}

// The same bytes as the channels send them: the sync frame and the first request, as datagrams
// on the network and as envelopes on a COM port.
class BytesOnTheWire : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  // Sends the single byte 0x72 with room for 1500 reply bytes and returns Transact's result, the
  // reply length on success.
  int ReplyWithOneByte(uint8_t* reply) {
    const uint8_t request = 0x72;
    return link_.Transact(1, &request, 1500, reply, 100);
  }
  testing::VirtualClock clock_;
};

// The fake echoes the sync frame and answers any other datagram with one payload byte 0x2A under
// the request's own first byte; Open sends the sync frame, so exactly two datagrams go out.
TEST_F(BytesOnTheWire, Datagrams) {
  testing::FakeUdpSocket socket(media_, &clock_);
  socket.SetResponder([](const Bytes& sent) {
    return std::vector<Bytes>{sent == Bytes{0x00, 0x01, 0x01} ? sent : Bytes{sent[0], 0x01, 0x2A}};
  });
  ASSERT_EQ(link_.Open("NETWORK 127.0.0.9"), 0);
  uint8_t reply[1500];
  ASSERT_EQ(ReplyWithOneByte(reply), 1);
  ASSERT_EQ(socket.sent.size(), 2u);
  EXPECT_EQ(socket.sent[0].datagram, (Bytes{0x00, 0x01, 0x01}));
  EXPECT_EQ(socket.sent[1].datagram, (Bytes{0x10, 0x01, 0x72}));
  EXPECT_EQ(socket.connectedPort, 2001);
  link_.Close();
}

// On the COM port the same two frames leave as the envelopes of the first and fourth table rows.
TEST_F(BytesOnTheWire, Envelopes) {
  testing::ScriptedSerialPort port(&clock_, media_);
  port.responder = [](const Bytes& frame) { return std::vector<Bytes>{{frame[0], 0x01, 0x2A}}; };
  ASSERT_EQ(link_.Open("COM1 115200"), 0);
  uint8_t reply[1500];
  ASSERT_EQ(ReplyWithOneByte(reply), 1);
  ASSERT_EQ(port.writes.size(), 2u);
  EXPECT_EQ(port.writes[0].bytes, kEnvelopes[0].envelope);
  EXPECT_EQ(port.writes[1].bytes, kEnvelopes[3].envelope);
  link_.Close();
}

}  // namespace
}  // namespace tarnlink
