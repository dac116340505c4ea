/*
 * Builds Motorola S-record text. SrecRecord formats one line with its byte count, big-endian
 * address, hex data and checksum. SrecFileText strings together an S0 header, data records cut
 * every dataBytesPerRecord bytes, and the end record. When that text is shorter than minFileBytes,
 * S0 filler lines are placed before the end record. CheckSrecFormat says whether a format, address
 * and length can be written, and SrecFileText relies on its input having passed it.
 */
#include "firmware/srec_write.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "firmware/hex_text.h"

namespace tarnlink {
namespace {

// The width follows the type digit: 2 and 8 take three address bytes, 3 and 7 take four, and every
// other digit takes two.
int AddressBytesOfType(int type) {
  switch (type) {
    case 2:
    case 8:
      return 3;
    case 3:
    case 7:
      return 4;
    default:
      return 2;
  }
}

void AppendHexByte(std::string& text, uint8_t byte) { AppendHexDigits(text, byte, 2); }

const char* SrecLineEndText(SrecLineEnd lineEnd) { return lineEnd == SrecLineEnd::kCrLf ? "\r\n" : "\n"; }
size_t SrecLineEndBytes(SrecLineEnd lineEnd) { return lineEnd == SrecLineEnd::kCrLf ? 2 : 1; }

SrecLineEnd Other(SrecLineEnd lineEnd) {
  return lineEnd == SrecLineEnd::kCrLf ? SrecLineEnd::kLf : SrecLineEnd::kCrLf;
}

// A padding line is an S0 record with a 2-byte address and dataBytes filler bytes:
// 'S', '0', the count, the address, the data, the checksum and the line end.
uint64_t PaddingLineBytes(int dataBytes, SrecLineEnd lineEnd) {
  // For example, 10 data bytes with CR LF make 2+2+4+20+2+2 = 32 characters, and a line with no
  // data and an LF makes 11.
  return 2 + 2 + 4 + 2 * static_cast<uint64_t>(dataBytes) + 2 + SrecLineEndBytes(lineEnd);
}
constexpr int kMaxPaddingData = 252;

void AppendPaddingLine(std::string& text, int dataBytes, SrecLineEnd lineEnd) {
  const std::vector<uint8_t> filler(static_cast<size_t>(dataBytes), '.');
  text += SrecRecord(0, 0, filler, lineEnd);
}

// Finishes bytes of padding with one or two lines, preferring the chosen line end.
bool AppendPaddingTail(std::string& text, uint64_t bytes, SrecLineEnd lineEnd) {
  // Longer first lines are tried before shorter ones. Every split whose first line ends in the
  // chosen line end is tried, its second line in either end, before any first line in the other
  // end.
  for (SrecLineEnd first : {lineEnd, Other(lineEnd)}) {
    for (int d1 = kMaxPaddingData; d1 >= 0; --d1) {
      const uint64_t length1 = PaddingLineBytes(d1, first);
      if (length1 > bytes) continue;
      if (length1 == bytes) {
        AppendPaddingLine(text, d1, first);
        return true;
      }
      for (SrecLineEnd second : {lineEnd, Other(lineEnd)}) {
        const uint64_t rest = bytes - length1;
        const uint64_t bare = PaddingLineBytes(0, second);
        // Each data byte adds two digits, so a second line fits only an even excess over its bare
        // 11 or 12 characters. For example, a rest of 20 fails with LF (9 left) and takes CR LF
        // with 4 data bytes.
        if (rest < bare || (rest - bare) % 2 != 0 || (rest - bare) / 2 > kMaxPaddingData) continue;
        AppendPaddingLine(text, d1, first);
        AppendPaddingLine(text, static_cast<int>((rest - bare) / 2), second);
        return true;
      }
    }
  }
  return false;
}

void AppendPadding(std::string& text, uint64_t bytes, SrecLineEnd lineEnd) {
  const uint64_t longest = PaddingLineBytes(kMaxPaddingData, lineEnd);
  // With CR LF the longest line is 516 characters. Stopping at two of them leaves a tail that one
  // or two lines can usually match exactly.
  while (bytes > 2 * longest) {
    AppendPaddingLine(text, kMaxPaddingData, lineEnd);
    bytes -= longest;
  }
  if (bytes == 0 || AppendPaddingTail(text, bytes, lineEnd)) return;
  AppendPaddingLine(text, 0, lineEnd);  // shortfall too small for any line: go a little over
}

}  // namespace

// The count byte also covers the address and checksum bytes, so S1 records carry at most 252 data
// bytes and S3 records 250.
int MaxRecordDataBytes(int addressBytes) { return 255 - addressBytes - 1; }

std::string SrecRecord(int type, uint32_t address, std::span<const uint8_t> data, SrecLineEnd lineEnd) {
  const int width = AddressBytesOfType(type);
  const auto count = static_cast<uint8_t>(width + data.size() + 1);
  std::string line;
  line.reserve(4 + 2 * (size_t{count}) + 2);
  line += 'S';
  line += static_cast<char>('0' + type);
  AppendHexByte(line, count);
  unsigned sum = count;
  for (int i = width - 1; i >= 0; --i) {
    const auto byte = static_cast<uint8_t>(address >> (8 * i));
    AppendHexByte(line, byte);
    sum += byte;
  }
  for (uint8_t byte : data) {
    AppendHexByte(line, byte);
    sum += byte;
  }
  // The one's complement of the low byte of the sum makes count, address, data and checksum add up
  // to 0xFF, which is the value FwParseRecord accepts.
  AppendHexByte(line, static_cast<uint8_t>(~sum));
  line += SrecLineEndText(lineEnd);
  return line;
}

std::string CheckSrecFormat(const SrecFormat& format, uint32_t address, uint64_t bytes) {
  if (format.addressBytes < 2 || format.addressBytes > 4) return "the records must be S1, S2 or S3";
  const int most = MaxRecordDataBytes(format.addressBytes);
  if (format.dataBytesPerRecord < 1 || format.dataBytesPerRecord > most) {
    // Appended piece by piece: MinGW's GCC 12 sees a false overlap in "S" + std::string&& (-Wrestrict).
    std::string text = "S";
    text += std::to_string(format.addressBytes - 1);
    text += " records carry 1 to ";
    text += std::to_string(most);
    text += " data bytes";
    return text;
  }
  // For S1, the limit is 0x10000, so 16 bytes at 0xFFF8 would end at 0x10008 and are refused.
  const uint64_t limit = uint64_t{1} << (8 * format.addressBytes);
  if (uint64_t{address} + bytes > limit) {
    char text[100];
    std::snprintf(text, sizeof text, "S%d records cannot address data ending above 0x%llX",
                  format.addressBytes - 1, static_cast<unsigned long long>(limit - 1));
    return text;
  }
  return {};
}

std::string SrecFileText(std::span<const uint8_t> bytes, uint32_t address, const SrecFormat& format,
                         std::string_view headerText, uint64_t minFileBytes) {
  const int dataType = format.addressBytes - 1;  // 1, 2 or 3
  const int endType = 11 - format.addressBytes;  // 9, 8 or 7
  const size_t perRecord = static_cast<size_t>(format.dataBytesPerRecord);
  // This covers 'S', the type and the count, then two digits per address, data and checksum byte,
  // plus two for a CR LF. It only sizes the reservation.
  const size_t recordChars = 4 + 2 * (format.addressBytes + perRecord + 1) + 2;

  std::string text;
  text.reserve(bytes.size() / perRecord * recordChars + recordChars + 600);
  const std::span<const uint8_t> header(reinterpret_cast<const uint8_t*>(headerText.data()),
                                        headerText.size());
  text += SrecRecord(0, 0, header, format.lineEnd);
  for (size_t offset = 0; offset < bytes.size(); offset += perRecord) {
    const size_t length = std::min(perRecord, bytes.size() - offset);
    text += SrecRecord(dataType, address + static_cast<uint32_t>(offset), bytes.subspan(offset, length),
                       format.lineEnd);
  }
  const std::string end = SrecRecord(endType, address, {}, format.lineEnd);
  // The padding target leaves room for the end record, so the finished text reaches minFileBytes
  // with the end record still last.
  if (text.size() + end.size() < minFileBytes) {
    AppendPadding(text, minFileBytes - text.size() - end.size(), format.lineEnd);
  }
  text += end;
  return text;
}

}  // namespace tarnlink
