#include "loader/setup_record.h"

#include <algorithm>
#include <string>

#include "loader/fields.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"

namespace tarnlink {

namespace {

constexpr uint32_t kInvalidAddress = 0xFFFFFFFF;
constexpr int kMaxDigitsPerNumber = 3;
constexpr int kNumbersPerAddress = 4;

constexpr size_t kSerialCharsInMac = 6;
constexpr size_t kNameOffset = kSetupNameOffset;
constexpr size_t kMaxNameChars = 79;  // the name and its terminator end by byte 103
// Bytes after the name's terminator have no content of their own. They are 0xFF, the value of
// erased flash, so programming them leaves the freshly erased cells as they are and the record
// reads back exactly as the sector around it.
constexpr uint8_t kFillByte = 0xFF;

// A MAC byte from two serial-number characters: two decimal digits give the byte whose hex
// digits they are ("42" gives 0x42), so the bytes match the MAC address the dialog shows.
uint8_t SerialByte(char high, char low) {
  return static_cast<uint8_t>(static_cast<uint8_t>(high) * 16 + static_cast<uint8_t>(low) - '0');
}

// How many bytes of the name fit: at most 79, and never half of a character. The dialog hands the
// name over as UTF-8, so a cut inside a multi-byte character steps back to that character's
// first byte (a continuation byte is 10xxxxxx).
size_t NameBytesToKeep(std::string_view name) {
  if (name.size() <= kMaxNameChars) return name.size();
  size_t keep = kMaxNameChars;
  while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
  return keep;
}

}  // namespace

uint32_t ParseDottedQuad(std::string_view text) {
  uint32_t result = 0;
  int numbers = 0;
  size_t i = 0;
  for (;;) {
    // An empty number counts as 0 ("1..2.3" is 1.0.2.3).
    uint32_t value = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (++digits > kMaxDigitsPerNumber) return kInvalidAddress;
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      ++i;
    }
    if (value > 255) return kInvalidAddress;
    result = (result << 8) | value;
    ++numbers;
    if (i == text.size()) return numbers == kNumbersPerAddress ? result : kInvalidAddress;
    if (text[i] != '.' || numbers == kNumbersPerAddress) return kInvalidAddress;
    ++i;
  }
}

SetupRecord BuildSetupRecord(std::string_view serialNumber, std::string_view tarnIp, std::string_view subnet,
                             std::string_view gateway, std::string_view hostIp, std::string_view configFile) {
  SetupRecord record;
  record.fill(kFillByte);
  // Characters the serial number lacks count as '0'; WriteSetup never gets here without six.
  auto serialChar = [&](size_t k) { return k < serialNumber.size() ? serialNumber[k] : '0'; };

  uint8_t* p = record.data();
  for (uint8_t b : kMacPrefix) p = PutU8(p, b);
  for (size_t k = 0; k < kSerialCharsInMac; k += 2) {
    p = PutU8(p, SerialByte(serialChar(k), serialChar(k + 1)));
  }
  p = PutU8(p, 0xFF);
  p = PutU8(p, 0xFF);
  for (std::string_view address : {tarnIp, subnet, gateway, hostIp}) {
    p = PutBe32(p, ParseDottedQuad(address));
  }
  const size_t nameChars = NameBytesToKeep(configFile);
  p = std::copy_n(configFile.begin(), nameChars, record.begin() + kNameOffset);
  PutU8(p, 0);
  return record;
}

int Loader::WriteSetup(std::string_view tarnIp, std::string_view subnet, std::string_view gateway,
                       std::string_view hostIp, std::string_view configFile) {
  uint16_t loaderVersion = 0;
  uint16_t firmwareVersion = 0;
  std::string serialNumber;
  int rc = Identify(loaderVersion, firmwareVersion, serialNumber);
  if (rc != 0) return rc;
  // A loader that gave no identity gave no serial number, so the record's MAC bytes have no
  // source; refuse before the old record is erased.
  if (serialNumber.size() < kSerialCharsInMac) return kMalformedReply;

  const SetupRecord record = BuildSetupRecord(serialNumber, tarnIp, subnet, gateway, hostIp, configFile);
  rc = EraseSector(kSetupRecordAddress);
  if (rc != 0) return rc;
  uint32_t unused = 0;
  rc = ProgramBlock(kSetupRecordAddress, kSetupRecordBytes, record.data(), unused);
  if (rc != 0) return rc;
  SetupRecord readBack{};
  rc = ReadMemory(kSetupRecordAddress, kSetupRecordBytes, readBack.data());
  if (rc != 0) return rc;
  return readBack == record ? 0 : kIllegalData;
}

}  // namespace tarnlink
