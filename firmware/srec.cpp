#include "firmware/srec.h"

#include <array>
#include <cstring>

#include "firmware/program.h"

namespace tarnlink {
namespace {

// Digit values after upper-casing: '0' to '9' and 'A' to 'F' as usual, the seven characters from
// ':' to '@' between them count 0. Anything else is no digit at all (-1).
constexpr std::array<int16_t, 256> MakeDigitTable() {
  std::array<int16_t, 256> table{};
  for (auto& value : table) value = -1;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<int16_t>(c - '0');
  for (int c = ':'; c <= '@'; ++c) table[c] = 0;
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<int16_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<int16_t>(c - 'a' + 10);  // upper-cased
  return table;
}
constexpr std::array<int16_t, 256> kDigit = MakeDigitTable();

// The byte whose two digits start at line[at]; false when either is no digit.
bool DecodeByte(std::string_view line, size_t at, uint8_t& value) {
  const int high = kDigit[static_cast<uint8_t>(line[at])];
  const int low = kDigit[static_cast<uint8_t>(line[at + 1])];
  if (high < 0 || low < 0) return false;
  value = static_cast<uint8_t>(16 * high + low);
  return true;
}

// The byte of every pair of characters, indexed by the first times 256 plus the second: 0 to 255
// when both are digits as above, 0x100 when either is not. One look-up and one test per data
// byte instead of two of each.
std::array<uint16_t, 65536> MakePairTable() {
  std::array<uint16_t, 65536> table{};
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const int high = kDigit[first], low = kDigit[second];
      table[first << 8 | second] = high < 0 || low < 0 ? 0x100 : static_cast<uint16_t>(16 * high + low);
    }
  }
  return table;
}
// Built once at start-up: too large a table for every compiler's constant evaluation.
const std::array<uint16_t, 65536> kPair = MakePairTable();

}  // namespace

int FwParseRecord(std::string_view line, uint32_t& address, uint8_t* data) {
  // A line is text up to its line end; a NUL inside it is no character of a record.
  if (line.find('\0') != std::string_view::npos) return -1;
  // Records are read without regard to letter case: the first 'S' or 's' starts the record.
  const size_t p = line.find_first_of("Ss");
  if (p == std::string_view::npos) return -1;
  if (line.size() - p - 1 < 3) return -1;
  const char type = line[p + 1];
  uint8_t count = 0;
  if (!DecodeByte(line, p + 2, count)) return -1;
  // The line holds the 'S', the type, the count, count bytes and one line-end character.
  if (line.size() != p + 2 * size_t{count} + 5) return -1;

  size_t width = 0;
  switch (type) {
    case '1':
      width = 2;
      break;
    case '2':
      width = 3;
      break;
    case '3':
      width = 4;
      break;
    default:
      return 0;  // header, count and end records carry no data for the flash
  }
  if (count < width + 1) return -1;

  size_t at = p + 4;
  unsigned sum = count;
  uint32_t recordAddress = 0;
  for (size_t i = 0; i < width; ++i, at += 2) {
    uint8_t byte = 0;
    if (!DecodeByte(line, at, byte)) return -1;
    recordAddress = recordAddress * 256 + byte;
    sum += byte;
  }
  address = recordAddress;
  const int n = count - static_cast<int>(width) - 1;
  const auto* digits = reinterpret_cast<const uint8_t*>(line.data()) + at;
  for (int i = 0; i < n; ++i, digits += 2) {
    const unsigned value = kPair[digits[0] << 8 | digits[1]];
    if (value > 0xFF) return -1;
    data[i] = static_cast<uint8_t>(value);
    sum += value;
  }
  at += 2 * static_cast<size_t>(n);
  uint8_t checksum = 0;
  if (!DecodeByte(line, at, checksum)) return -1;
  sum += checksum;
  return (sum & 0xFF) == 0xFF ? n : -1;
}

int FwReader::ReadBlock(FwTextFile& file, uint32_t& blockAddress, uint8_t* block) {
  uint32_t start = 0;
  size_t length = 0;
  if (pending_.count > 0) {
    std::memcpy(block, pending_.data, static_cast<size_t>(pending_.count));
    start = pending_.address;
    length = static_cast<size_t>(pending_.count);
    pending_.count = 0;
  }

  int error = 0;
  // The line's storage is kept from block to block: one allocation per reader, not per block.
  std::string& line = line_;
  line.reserve(kLineBufferChars);
  for (;;) {
    const FwLineRead read = file.ReadLine(line);
    if (read == FwLineRead::kEnd) break;
    if (read == FwLineRead::kError) {  // a file that cannot be read to its end is not a firmware file
      error = kInvalidFirmwareFile;
      break;
    }
    pending_.count = FwParseRecord(line, pending_.address, pending_.data);
    if (pending_.count < 0) {
      error = kInvalidFirmwareFile;
      break;
    }
    if (pending_.count == 0) continue;
    if (length == 0) start = pending_.address;
    // Wider than 32 bits, so that a block never runs over the top of the address space.
    if (uint64_t{start} + length != pending_.address) break;
    if (length + static_cast<size_t>(pending_.count) > kBlockBytes) break;
    std::memcpy(block + length, pending_.data, static_cast<size_t>(pending_.count));
    length += static_cast<size_t>(pending_.count);
    pending_.count = 0;
  }
  blockAddress = start;
  return error != 0 ? error : static_cast<int>(length);
}

}  // namespace tarnlink
