// One record line from a firmware file: FwParseRecord against a plain reading of the record rules
// (upper-case the line, the first 'S', type, count, the length test, address, data, checksum),
// and the round trip through the record writer that tarnix-mkfw uses.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/srec.h"
#include "fuzz/harness.h"
#include "fuzz/harness_list.h"
#include "tools/mkfw.h"

namespace tarnlink::fuzz {
namespace {

// Digit values: '0'-'9', 'A'-'F', and 0 for the seven characters ':' to '@' between them;
// -1 for anything else (the reader refuses the line then).
int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= ':' && c <= '@') return 0;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Record {
  int result = -1;
  uint32_t address = 0;
  std::vector<uint8_t> data;
};

Record ReferenceParse(std::string line) {
  Record r;
  // A line is text up to its line end: a NUL anywhere in it makes it no record.
  if (line.find('\0') != std::string::npos) return r;
  for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const size_t p = line.find('S');
  if (p == std::string::npos || line.size() < p + 4) return r;
  std::vector<int> bytes;  // count, address, data, checksum
  auto byteAt = [&line](size_t at) {
    const int high = Digit(line[at]), low = Digit(line[at + 1]);
    return high < 0 || low < 0 ? -1 : (16 * high + low) & 0xFF;
  };
  const int count = byteAt(p + 2);
  if (count < 0 || line.size() != p + 2 * static_cast<size_t>(count) + 5) return r;
  const char type = line[p + 1];
  const int width = type == '1' ? 2 : type == '2' ? 3 : type == '3' ? 4 : 0;
  if (width == 0) {
    r.result = 0;
    return r;
  }
  if (count < width + 1) return r;
  unsigned sum = static_cast<unsigned>(count);
  for (int i = 0; i < count; ++i) {
    const int b = byteAt(p + 4 + 2 * static_cast<size_t>(i));
    if (b < 0) return r;
    sum += static_cast<unsigned>(b);
    if (i < width)
      r.address = r.address * 256 + static_cast<uint32_t>(b);
    else if (i < count - 1)
      r.data.push_back(static_cast<uint8_t>(b));
  }
  if ((sum & 0xFF) != 0xFF) {
    r.data.clear();
    return r;
  }
  r.result = static_cast<int>(r.data.size());
  return r;
}

void CheckAgainstReference(std::string_view line) {
  uint8_t data[kRecordDataBytes + 1];
  std::memset(data, 0xCC, sizeof data);
  uint32_t address = 0x5A5A5A5A;
  const int n = FwParseRecord(line, address, data);
  FUZZ_CHECK(data[kRecordDataBytes] == 0xCC);
  const Record ref = ReferenceParse(std::string(line));
  FUZZ_CHECK(n == ref.result);
  // The parser that gives its reason is the same parser: same result, and a fault exactly when
  // the line is refused.
  FwRecordProblem problem;
  uint32_t again = 0;
  uint8_t scratch[kRecordDataBytes];
  FUZZ_CHECK(FwParseRecord(line, again, scratch, &problem) == n);
  FUZZ_CHECK((problem.fault != FwRecordFault::kNone) == (n < 0));
  if (problem.fault == FwRecordFault::kNotHex)
    FUZZ_CHECK(problem.at < line.size() && line[problem.at] == problem.character);
  FUZZ_CHECK(n <= 252);
  if (n > 0) {
    FUZZ_CHECK(address == ref.address);
    FUZZ_CHECK(std::memcmp(data, ref.data.data(), static_cast<size_t>(n)) == 0);
  }
}

}  // namespace

// The input is taken as one line, and also as the parts of a record to write and read back:
// byte 0 the type (1 to 3), bytes 1 to 4 the address, the rest the data.
void FuzzSrecRecord(const uint8_t* data, size_t size) {
  CheckAgainstReference(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size < 5) return;

  const int type = 1 + data[0] % 3;
  const int addressBytes = type + 1;
  uint32_t address = 0;
  for (int i = 0; i < 4; ++i) address = address << 8 | data[1 + i];
  if (addressBytes < 4) address &= (1u << (8 * addressBytes)) - 1;
  const size_t n = std::min<size_t>(size - 5, static_cast<size_t>(MaxRecordDataBytes(addressBytes)));
  if (n == 0) return;
  const std::vector<uint8_t> payload(data + 5, data + 5 + n);
  for (SrecLineEnd end : {SrecLineEnd::kLf, SrecLineEnd::kCrLf}) {
    std::string line = SrecRecord(type, address, payload, end);
    if (end == SrecLineEnd::kCrLf) line.erase(line.size() - 2, 1);  // the reader turns CR LF into LF
    uint8_t back[kRecordDataBytes];
    uint32_t backAddress = 0;
    FUZZ_CHECK(FwParseRecord(line, backAddress, back) == static_cast<int>(n));
    FUZZ_CHECK(backAddress == address);
    FUZZ_CHECK(std::memcmp(back, payload.data(), n) == 0);
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FUZZ_CHECK(FwParseRecord(line, backAddress, back) == static_cast<int>(n));
  }
}

}  // namespace tarnlink::fuzz
