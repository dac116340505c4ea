// The link transaction: one channel at a time, request frames with a 2-bit sequence number,
// reply time-outs that grow while the loader stays silent, and up to five transmissions.
#include "link/link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "link/channels.h"
#include "link/frame.h"

namespace tarnlink {
namespace {

constexpr size_t kSpecMaxChars = 80;
constexpr int kMaxTransmissions = 5;
constexpr uint32_t kDefaultSerialSpeedBps = 115200;
constexpr int kSerialStartupAttempts = 3;
constexpr uint32_t kSerialBaseWaitMs = 200;
constexpr uint32_t kNetBaseWaitMs = 100;
constexpr uint32_t kBitsPerByte = 10;  // 8N1: a start bit, 8 data bits, a stop bit
constexpr int kHighestPortNumber = 19;
// A peer that keeps sending frames that cannot be the reply (wrong sequence, no payload) would
// keep the link waiting for ever; after this many passes in a row without a transmission the
// request is sent again, so the five transmissions still bound the transaction.
constexpr int kMaxWaitOnlyPasses = 16;

// The ChannelSpec's tokens: at most 80 characters, split at runs of spaces, at most three tokens.
std::vector<std::string> SpecTokens(std::string_view spec) {
  spec = spec.substr(0, std::min(spec.find('\0'), kSpecMaxChars));
  std::vector<std::string> tokens;
  size_t pos = 0;
  while (tokens.size() < 3) {
    pos = spec.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos) break;
    const size_t end = std::min(spec.find(' ', pos), spec.size());
    tokens.emplace_back(spec.substr(pos, end - pos));
    pos = end;
  }
  return tokens;
}

// A decimal number the way a 32-bit strtol reads one: leading white space and one sign allowed,
// reading stops at the first non-digit, no digits give 0, and values beyond the range saturate.
int32_t DecimalValue(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = std::min<int64_t>(value * 10 + (text[pos] - '0'), int64_t{1} << 32);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

Link::Link(SerialPortOpener& ports, UdpSocket& socket, TickClock& clock)
    : clock_(clock), serial_(ports, clock), net_(socket) {}

Link::~Link() { CloseChannel(); }

void Link::CloseChannel() {
  if (!open_) return;
  if (medium_ == Medium::kSerial) {
    serial_.Close();
  } else {
    net_.Close();
  }
  open_ = false;
}

int Link::OpenSerial(std::string_view name, std::string_view speed, bool speedGiven) {
  const uint32_t wantedBps = speedGiven ? static_cast<uint32_t>(DecimalValue(speed)) : kDefaultSerialSpeedBps;
  if (const int rc = serial_.Open(name); rc != 0) return rc;
  int rc = 0;
  for (int attempt = 0; attempt < kSerialStartupAttempts; ++attempt) {
    rc = serial_.Startup(wantedBps, startupStop_);
    if (rc == 0) return 0;
  }
  serial_.Close();
  return rc;
}

int Link::OpenNetwork(std::string_view address) {
  if (const int rc = net_.Open(address, kLoaderUdpPort); rc != 0) return rc;
  if (const int rc = net_.Startup(startupStop_); rc != 0) {
    net_.Close();
    return rc;
  }
  return 0;
}

int Link::SendRequest(int frameBytes) {
  return medium_ == Medium::kSerial ? serial_.SendFrame(frameBytes, request_)
                                    : net_.Send(frameBytes, request_);
}

int Link::ReceiveReply(int payloadLength, uint32_t extraWaitMs) {
  if (medium_ == Medium::kNetwork) {
    return net_.Receive(kMaxFrameBytes, reply_, extraWaitMs + kNetBaseWaitMs);
  }
  // The request and a largest reply at 10 bits per byte, plus the loader's time and a margin.
  const uint32_t speedBps = std::max<uint32_t>(serial_.CurrentSpeed(), 1);
  const uint32_t lineMs =
      (static_cast<uint32_t>(payloadLength) + 2 + kMaxFrameBytes) * (kBitsPerByte * 1000) / speedBps;
  return serial_.ReceiveFrame(kMaxFrameBytes, reply_, lineMs + extraWaitMs + kSerialBaseWaitMs);
}

int Link::Open(std::string_view spec) {
  CloseChannel();
  const auto tokens = SpecTokens(spec);
  int rc = kBadArgument;
  Medium medium = Medium::kSerial;
  // A serial port by COM name, by its Windows name, or by device path (/dev/ttyUSB0).
  if (!tokens.empty() &&
      (tokens[0].starts_with("COM") || tokens[0].starts_with('\\') || tokens[0].starts_with('/'))) {
    const bool speedGiven = tokens.size() > 1;
    rc = OpenSerial(tokens[0], speedGiven ? std::string_view(tokens[1]) : std::string_view(), speedGiven);
  } else if (tokens.size() > 1 && tokens[0] == "NETWORK") {
    medium = Medium::kNetwork;
    rc = OpenNetwork(tokens[1]);
  }
  if (rc != 0) return rc;
  open_ = true;
  medium_ = medium;
  failed_ = false;
  sequence_ = 0;
  return 0;
}

int Link::Transact(int length, const uint8_t* request, int capacity, uint8_t* reply, int extraWaitMs) {
  if (!open_) return kNotOpen;
  if (failed_) return kNoAnswer;
  if (static_cast<unsigned>(length) > static_cast<unsigned>(kMaxRequestPayload)) return kBadArgument;

  const unsigned payload = static_cast<unsigned>(length);
  request_[0] = FrameByte0(sequence_, kKindRequest, payload);
  request_[1] = FrameByte1(payload);
  if (payload > 0) std::memcpy(request_ + kFrameHeaderBytes, request, payload);
  ++sequence_;
  const int frameBytes = length + static_cast<int>(kFrameHeaderBytes);
  const unsigned sequence = FrameSequence(request_[0]);

  bool transmit = true;
  int transmissions = 0;
  int waitOnlyPasses = 0;
  // Only the caller's part of the wait doubles on each silent pass; a negative estimate counts
  // as none rather than wrapping into an endless wait.
  uint32_t waitExtraMs = extraWaitMs > 0 ? static_cast<uint32_t>(extraWaitMs) : 0;
  int accepted = 0;
  do {
    if (!transmit && ++waitOnlyPasses > kMaxWaitOnlyPasses) transmit = true;
    if (transmit) {
      waitOnlyPasses = 0;
      ++transmissions;
      if (SendRequest(frameBytes) != 0) continue;  // a failed send still counts; transmit stays on
    }
    const int r = ReceiveReply(length, waitExtraMs);
    const uint8_t b0 = reply_[0];
    const uint8_t b1 = reply_[1];
    if (IsNoticeFrame(reply_, r)) {
      transmit = !transmit;
    } else if (r <= 0) {
      waitExtraMs = waitExtraMs > UINT32_MAX / 2 ? UINT32_MAX / 2 : waitExtraMs * 2;
      transmit = true;
    } else if (r < 3 || FrameSequence(b0) != sequence) {
      // No payload (never a reply) or a late reply to an earlier request: wait for another frame.
      transmit = false;
    } else if (const int replyLength = static_cast<int>(FramePayloadLength(b0, b1)); r - 2 != replyLength) {
      transmit = true;
    } else {
      accepted = replyLength;
      if (replyLength <= capacity) std::memcpy(reply, reply_ + kFrameHeaderBytes, replyLength);
    }
  } while (accepted == 0 && transmissions < kMaxTransmissions);

  if (accepted > capacity) return kReplyTooLong;
  if (accepted > 0) return accepted;
  failed_ = true;
  return kNoAnswer;
}

int Link::Close() {
  CloseChannel();
  return 0;
}

int Link::OpenChannel(int portNumber, int speedIndex, std::string_view address) {
  if (portNumber == 0) return Open("NETWORK " + std::string(address));
  if (portNumber < 0 || portNumber > kHighestPortNumber || speedIndex < 0 ||
      speedIndex >= static_cast<int>(kSpeedTable.size())) {
    // A stored setting can hold anything; like any refused spec it leaves no channel open.
    CloseChannel();
    return kBadArgument;
  }
  char spec[32];
  std::snprintf(spec, sizeof spec, "COM%i %i", portNumber, static_cast<int>(kSpeedTable[speedIndex]));
  return Open(spec);
}

void Link::SetTrace(LinkTrace* trace) {
  serial_.SetTrace(trace);
  net_.SetTrace(trace);
}

}  // namespace tarnlink
