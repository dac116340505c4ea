// The link transaction against a scripted loader peer over each real medium: a pty and UDP
// loopback. The peer answers the start-up by itself; each test scripts the replies to requests.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "link/link.h"
#include "testkit/frame_peer.h"
#include "testkit/link_under_test.h"
#include "testkit/pty_frame_peer.h"
#include "testkit/udp_frame_peer.h"

namespace tarnlink {
namespace {

using testing::Bytes;
using testing::FramePeer;
using testing::RawFrame;
using testing::ReplyFrame;

struct Medium {
  const char* name;
  std::function<std::unique_ptr<FramePeer>()> make;
};

void PrintTo(const Medium& medium, std::ostream* out) { *out << medium.name; }

const Medium kMedia[] = {
    {"Udp", [] { return std::make_unique<testing::UdpFramePeer>(); }},
    {"Pty", [] { return std::make_unique<testing::PtyFramePeer>(115200); }},
};

class LinkOverMedium : public ::testing::TestWithParam<Medium>, protected testing::LinkUnderTest {
 protected:
  void SetUp() override {
    peer_ = GetParam().make();
    ASSERT_EQ(link_.Open(peer_->Spec()), 0) << peer_->Spec();
  }
  void TearDown() override {
    link_.Close();
    peer_.reset();
  }

  // One transaction with a 1-byte payload; the reply's payload, or the code as text.
  int Transact(const Bytes& request, Bytes& reply, int capacity = 1500, int extraWaitMs = 100) {
    reply.assign(std::max(capacity, 0), 0xEE);
    return link_.Transact(static_cast<int>(request.size()), request.data(), capacity, reply.data(),
                          extraWaitMs);
  }

  std::unique_ptr<FramePeer> peer_;
};

TEST_P(LinkOverMedium, RequestsCarryTheSequenceAndTheReplyPayloadComesBack) {
  peer_->SetResponder([](const Bytes& frame) {
    Bytes payload(frame.begin() + 2, frame.end());
    payload.push_back(0x99);
    return std::vector<Bytes>{ReplyFrame(frame, payload)};
  });
  const uint8_t expectedByte0[] = {0x10, 0x50, 0x90, 0xD0, 0x10};
  for (uint8_t byte0 : expectedByte0) {
    Bytes reply;
    ASSERT_EQ(Transact({0x72}, reply), 2);
    EXPECT_EQ(reply[0], 0x72);
    EXPECT_EQ(reply[1], 0x99);
    EXPECT_EQ(peer_->Requests().back(), (Bytes{byte0, 0x01, 0x72}));
  }
  EXPECT_EQ(peer_->Requests().size(), 5u);
}

// Frames that cannot be the reply make the link wait again without transmitting.
TEST_P(LinkOverMedium, FramesThatAreNoReplyAreDroppedWithoutRetransmitting) {
  struct Case {
    const char* what;
    std::function<Bytes(const Bytes&)> junk;
  };
  const Case cases[] = {
      {"wrong sequence",
       [](const Bytes& r) { return RawFrame(static_cast<uint8_t>(r[0] ^ 0x40), 0x01, {0x55}); }},
      {"empty payload", [](const Bytes& r) { return RawFrame(r[0] & 0xC0, 0x00, {}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = peer_->Requests().size();
    peer_->SetResponder([&](const Bytes& frame) {
      return std::vector<Bytes>{c.junk(frame), ReplyFrame(frame, {0x41, 0x42})};
    });
    Bytes reply;
    ASSERT_EQ(Transact({0x72}, reply), 2);
    EXPECT_EQ(reply[0], 0x41);
    EXPECT_EQ(peer_->Requests().size(), before + 1);
  }
}

TEST_P(LinkOverMedium, ALengthMismatchRetransmitsTheSameFrame) {
  int seen = 0;
  peer_->SetResponder([&](const Bytes& frame) {
    if (seen++ == 0) return std::vector<Bytes>{RawFrame(frame[0] & 0xC0, 0x05, {0x01, 0x02})};
    return std::vector<Bytes>{ReplyFrame(frame, {0x07})};
  });
  Bytes reply;
  ASSERT_EQ(Transact({0x72, 0x10}, reply), 1);
  EXPECT_EQ(reply[0], 0x07);
  const auto requests = peer_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], requests[1]);
  EXPECT_EQ(requests[0], (Bytes{0x10, 0x02, 0x72, 0x10}));
}

TEST_P(LinkOverMedium, ANoticeHoldsTheNextTransmissionAndASecondReleasesIt) {
  const Bytes notice{0x08, 0x01, 0x00};
  // One notice: the link waits on and takes the reply that follows; one transmission.
  peer_->SetResponder([&](const Bytes& frame) {
    return std::vector<Bytes>{notice, ReplyFrame(frame, {0x01})};
  });
  Bytes reply;
  ASSERT_EQ(Transact({0x61}, reply), 1);
  EXPECT_EQ(peer_->Requests().size(), 1u);

  // Two notices in a row: the pass after the second transmits again, and that one is answered.
  int seen = 0;
  peer_->SetResponder([&](const Bytes& frame) {
    if (seen++ == 0) return std::vector<Bytes>{notice, notice};
    return std::vector<Bytes>{ReplyFrame(frame, {0x02})};
  });
  ASSERT_EQ(Transact({0x62}, reply), 1);
  EXPECT_EQ(reply[0], 0x02);
  const auto requests = peer_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1], requests[2]);
}

TEST_P(LinkOverMedium, AReplyLongerThanTheBufferLeavesTheBufferAndTheChannelAlone) {
  peer_->SetResponder(
      [](const Bytes& frame) { return std::vector<Bytes>{ReplyFrame(frame, Bytes(10, 0x33))}; });
  Bytes reply;
  EXPECT_EQ(Transact({0x65}, reply, 4), kReplyTooLong);
  EXPECT_EQ(reply, Bytes(4, 0xEE));
  EXPECT_EQ(peer_->Requests().size(), 1u);     // not retransmitted
  EXPECT_EQ(Transact({0x65}, reply, 10), 10);  // and the channel is not failed
}

TEST_P(LinkOverMedium, TheLargestRequestIsSentAndOneByteMoreIsRefused) {
  peer_->SetResponder([](const Bytes& frame) { return std::vector<Bytes>{ReplyFrame(frame, {0x01})}; });
  Bytes reply;
  Bytes tooLong(1499, 0x10);
  EXPECT_EQ(Transact(tooLong, reply), kBadArgument);
  EXPECT_TRUE(peer_->Requests().empty());

  Bytes largest(1498, 0x10);  // all DLE: the serial envelope doubles every byte
  largest.back() = 0x5A;
  ASSERT_EQ(Transact(largest, reply), 1);
  const auto requests = peer_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].size(), 1500u);
  EXPECT_EQ(requests[0][0], 0x15);  // sequence 0 (the refused request did not count), kind, length 0x5DA
  EXPECT_EQ(requests[0][1], 0xDA);
  EXPECT_EQ(Bytes(requests[0].begin() + 2, requests[0].end()), largest);
}

INSTANTIATE_TEST_SUITE_P(Media, LinkOverMedium, ::testing::ValuesIn(kMedia),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnlink
