#include "firmware/srec.h"

#include <array>
#include <cctype>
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

namespace {

int Refused(FwRecordProblem* problem, FwRecordFault fault, size_t at = 0, unsigned count = 0,
            char character = 0) {
  if (problem != nullptr) *problem = {fault, at, count, character};
  return -1;
}

// The pair at line[at] held a character that is no digit: which of the two.
int NotHex(FwRecordProblem* problem, std::string_view line, size_t at) {
  if (kDigit[static_cast<uint8_t>(line[at])] >= 0) ++at;
  return Refused(problem, FwRecordFault::kNotHex, at, 0, line[at]);
}

// Why a line without an 'S' is none.
int NoStart(FwRecordProblem* problem, std::string_view line) {
  const bool empty = line.empty() || line == "\n";
  return Refused(problem, empty ? FwRecordFault::kEmptyLine : FwRecordFault::kNoStart);
}

}  // namespace

int FwParseRecord(std::string_view line, uint32_t& address, uint8_t* data, FwRecordProblem* problem) {
  // A line is text up to its line end; a NUL inside it is no character of a record.
  if (const size_t nul = line.find('\0'); nul != std::string_view::npos)
    return Refused(problem, FwRecordFault::kNul, nul);
  // Records are read without regard to letter case: the first 'S' or 's' starts the record.
  const size_t p = line.find_first_of("Ss");
  if (p == std::string_view::npos) return NoStart(problem, line);
  if (line.size() - p - 1 < 3) return Refused(problem, FwRecordFault::kTooShort);
  const char type = line[p + 1];
  uint8_t count = 0;
  if (!DecodeByte(line, p + 2, count)) return NotHex(problem, line, p + 2);
  // The line holds the 'S', the type, the count, count bytes and one line-end character.
  if (line.size() != p + 2 * size_t{count} + 5)
    return Refused(problem, FwRecordFault::kLengthMismatch, 0, count);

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
  if (count < width + 1) return Refused(problem, FwRecordFault::kCountTooSmall, 0, count);

  size_t at = p + 4;
  unsigned sum = count;
  uint32_t recordAddress = 0;
  for (size_t i = 0; i < width; ++i, at += 2) {
    uint8_t byte = 0;
    if (!DecodeByte(line, at, byte)) return NotHex(problem, line, at);
    recordAddress = recordAddress * 256 + byte;
    sum += byte;
  }
  address = recordAddress;
  const int n = count - static_cast<int>(width) - 1;
  const auto* digits = reinterpret_cast<const uint8_t*>(line.data()) + at;
  for (int i = 0; i < n; ++i, digits += 2) {
    const unsigned value = kPair[digits[0] << 8 | digits[1]];
    if (value > 0xFF) return NotHex(problem, line, at + 2 * static_cast<size_t>(i));
    data[i] = static_cast<uint8_t>(value);
    sum += value;
  }
  at += 2 * static_cast<size_t>(n);
  uint8_t checksum = 0;
  if (!DecodeByte(line, at, checksum)) return NotHex(problem, line, at);
  sum += checksum;
  return (sum & 0xFF) == 0xFF ? n : Refused(problem, FwRecordFault::kChecksum);
}

namespace {

// A text line holds printable ASCII, tabs and its line end (a lone CR included); anything else
// comes from a file that is not text.
bool IsTextByte(uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Notes why the line just read is refused. A line cut by the line buffer is read on to its end,
// so that its whole length can be told: the file is not read further anyway.
void FwReader::Refuse(FwTextFile& file, const FwRecordProblem& record) {
  problem_ = {};
  problem_.lineNumber = lines_;
  problem_.record = record;
  problem_.lineEnd = file.LastLineEnd();
  for (size_t i = 0; i < line_.size(); ++i) {
    if (IsTextByte(static_cast<uint8_t>(line_[i]))) continue;
    problem_.nonTextByte = static_cast<uint8_t>(line_[i]);
    problem_.nonTextAt = i;
    break;
  }
  uint64_t chars = line_.size();
  std::string rest;
  for (FwLineEnd end = file.LastLineEnd(); end == FwLineEnd::kCut; end = file.LastLineEnd()) {
    if (file.ReadLine(rest) != FwLineRead::kLine) break;
    chars += rest.size();
  }
  if (!line_.empty() && file.LastLineEnd() == FwLineEnd::kLineFeed) --chars;  // the LF itself
  problem_.lineChars = chars;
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
      problem_ = {};
      problem_.readError = true;
      error = kInvalidFirmwareFile;
      break;
    }
    ++lines_;
    FwRecordProblem problem;
    pending_.count = FwParseRecord(line, pending_.address, pending_.data, &problem);
    if (pending_.count < 0) {
      Refuse(file, problem);
      error = kInvalidFirmwareFile;
      break;
    }
    const size_t s = line.find_first_of("Ss");
    ++recordTypes_[static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(line[s + 1])))];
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

FwFileBlocks FwReadFileBlocks(FwReader& reader, FwTextFile& file) {
  FwFileBlocks contents;
  contents.fileBytes = file.LengthBytes();
  reader.Restart();
  uint8_t block[kBlockBytes];
  for (;;) {
    uint32_t address = 0;
    const int length = reader.ReadBlock(file, address, block);
    if (length <= 0) {
      contents.complete = length == 0;
      if (length < 0) contents.problem = reader.Problem();
      break;
    }
    contents.blocks.push_back({address, std::vector<uint8_t>(block, block + length), file.PositionBytes()});
  }
  contents.lines = reader.Lines();
  contents.recordTypes = reader.RecordTypes();
  return contents;
}

}  // namespace tarnlink
