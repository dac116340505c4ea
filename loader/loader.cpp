#include "loader/loader.h"

#include <cstring>

#include "link/link.h"
#include "link/link_delay.h"
#include "loader/fields.h"

namespace tarnlink {

namespace {

// Time the loader is granted to act on each command, added to the link's reply time-out.
constexpr int kProbeWaitMs = 100;      // 'r'
constexpr int kIdentityWaitMs = 1000;  // 'd'
constexpr int kReadWaitMs = 100;       // 'e'
constexpr int kEraseWaitMs = 10000;    // 'g': erasing a 64 KB sector takes long
constexpr int kProgramWaitMs = 1000;   // 'h'
constexpr int kStartWaitMs = 200;      // 'q'

// A loader that echoes 'r' is still busy starting up; give it time before the caller retries.
constexpr uint32_t kEchoPauseMs = 1000;

constexpr int kIdentityReplyBytes = 21;
constexpr int kReadReplyHeaderBytes = 7;
constexpr int kEraseReplyBytes = 2;
constexpr int kProgramReplyBytes = 6;
constexpr int kRequestHeaderBytes = 7;  // letter, 32-bit address, 16-bit length

constexpr uint16_t kFirmwareWordBase = 0x3000;
constexpr uint16_t kHighestFirmwareVersion = 255;

uint16_t FirmwareVersionOf(uint16_t firmwareWord) {
  const uint16_t version = static_cast<uint16_t>(firmwareWord - kFirmwareWordBase);
  return version > kHighestFirmwareVersion ? 0 : version;
}

}  // namespace

// Sends the request built in request_ up to end. Returns the reply length or a link code.
int Loader::Transact(const uint8_t* end, int extraWaitMs) {
  return link_.Transact(static_cast<int>(end - request_), request_, kLoaderBufferBytes, reply_, extraWaitMs);
}

// Sends a request that is just its letter.
int Loader::TransactLetter(char letter, int extraWaitMs) {
  return Transact(PutU8(request_, static_cast<uint8_t>(letter)), extraWaitMs);
}

bool Loader::RepliedWith(int replyLength, int wantedLength, char letter) const {
  return replyLength == wantedLength && reply_[0] == static_cast<uint8_t>(letter);
}

int Loader::Identify(uint16_t& loaderVersion, uint16_t& firmwareVersion, std::string& serialNumber) {
  int rc = TransactLetter('r', kProbeWaitMs);
  if (rc < 0) return rc;
  if (reply_[0] == 'r') {
    LinkDelay(link_.Clock(), kEchoPauseMs);
    return kLoaderEchoedR;
  }

  rc = TransactLetter('d', kIdentityWaitMs);
  if (rc < 0) return rc;
  if (rc != kIdentityReplyBytes) {
    // A loader without an identity: no versions, the serial number stays as it was.
    loaderVersion = 0;
    firmwareVersion = 0;
    return 0;
  }
  if (reply_[0] != 'd') return kMalformedReply;

  uint16_t firmwareWord = 0;
  uint32_t unused = 0;
  const uint8_t* p = GetBe16(reply_ + 1, loaderVersion);
  p = GetBe16(p, firmwareWord);
  p = GetBe32(p, unused);
  serialNumber.clear();
  for (int i = 0; i < 8; ++i) {
    uint8_t c = 0;
    p = GetU8(p, c);
    serialNumber.push_back(static_cast<char>(c));
  }
  firmwareVersion = FirmwareVersionOf(firmwareWord);
  return 0;
}

int Loader::ReadMemory(uint32_t address, uint16_t length, uint8_t* destination) {
  uint8_t* p = PutU8(request_, 'e');
  p = PutBe32(p, address);
  p = PutBe16(p, length);
  const int rc = Transact(p, kReadWaitMs);
  if (rc < 0) return rc;
  if (!RepliedWith(rc, length + kReadReplyHeaderBytes, 'e')) return kMalformedReply;
  if (length > 0) std::memcpy(destination, reply_ + kReadReplyHeaderBytes, length);
  return 0;
}

int Loader::EraseSector(uint32_t address) {
  uint8_t* p = PutU8(request_, 'g');
  p = PutBe32(p, address);
  const int rc = Transact(p, kEraseWaitMs);
  if (rc < 0) return rc;
  if (!RepliedWith(rc, kEraseReplyBytes, 'g')) return kMalformedReply;
  return reply_[1] == 0 ? 0 : kEraseFailed;
}

int Loader::ProgramBlock(uint32_t address, uint16_t length, const uint8_t* source, uint32_t& value) {
  // The request must fit the request buffer and the link's payload limit; a longer block would
  // be refused by the link anyway, so refuse it before copying past the buffer.
  if (length > kMaxRequestPayload - kRequestHeaderBytes) return kBadArgument;
  uint8_t* p = PutU8(request_, 'h');
  p = PutBe32(p, address);
  p = PutBe16(p, length);
  if (length > 0) std::memcpy(p, source, length);
  const int rc = Transact(p + length, kProgramWaitMs);
  if (rc < 0) return rc;
  if (!RepliedWith(rc, kProgramReplyBytes, 'h')) return kMalformedReply;
  GetBe32(reply_ + 2, value);
  return reply_[1] == 0 ? 0 : kProgramFailed;
}

int Loader::StartFirmware() {
  const int rc = TransactLetter('q', kStartWaitMs);
  return rc < 0 ? rc : 0;
}

}  // namespace tarnlink
