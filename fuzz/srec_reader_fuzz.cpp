// A whole firmware file through FwTextFile and FwReader::ReadBlock, delivered in chunks of fuzzed sizes
// (so CR LF pairs and long lines straddle the read buffer), against a plain reading of the rules:
// lines of at most 519 characters, CR LF read as LF, Ctrl-Z ends the file, and blocks of whole
// records at consecutive addresses, at most 1024 bytes, in file order. With a read error injected,
// the blocks before it must be the same and the reading must end in -4003.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/program.h"
#include "firmware/srec.h"
#include "fuzz/harness.h"
#include "fuzz/harness_list.h"

namespace tarnlink::fuzz {
namespace {

struct Block {
  int result;  // length, 0 at the end, or -4003
  uint32_t address;
  std::vector<uint8_t> bytes;
  bool operator==(const Block&) const = default;
};

// A text file whose raw bytes come from memory in chunks; optionally the read fails once
// failAfter bytes have been delivered.
class ChunkedFile final : public FwTextFile {
 public:
  ChunkedFile(const uint8_t* text, size_t size, const uint8_t* chunks, size_t chunkCount, long failAfter)
      : text_(text), size_(size), chunks_(chunks), chunkCount_(chunkCount), failAfter_(failAfter) {}

 protected:
  long ReadRaw(uint8_t* buffer, size_t bytes) override {
    if (failAfter_ >= 0 && offset_ >= static_cast<size_t>(failAfter_)) return -1;
    size_t n = std::min(bytes, size_ - offset_);
    if (chunkCount_ > 0) n = std::min<size_t>(n, 1 + chunks_[next_++ % chunkCount_]);
    if (failAfter_ >= 0) n = std::min(n, static_cast<size_t>(failAfter_) - offset_);
    std::memcpy(buffer, text_ + offset_, n);
    offset_ += n;
    return static_cast<long>(n);
  }

 private:
  const uint8_t* text_;
  size_t size_;
  const uint8_t* chunks_;
  size_t chunkCount_;
  long failAfter_;
  size_t offset_ = 0;
  size_t next_ = 0;
};

std::vector<std::string> ReferenceLines(const uint8_t* text, size_t size) {
  const size_t end = std::find(text, text + size, 0x1A) - text;  // Ctrl-Z ends the file
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < end) {
    std::string line;
    while (line.size() < kLineBufferChars - 1 && pos < end) {
      const char c = static_cast<char>(text[pos]);
      if (c == '\n' || (c == '\r' && pos + 1 < end && text[pos + 1] == '\n')) {
        line += '\n';
        pos += c == '\n' ? 1 : 2;
        break;
      }
      line += c;
      ++pos;
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<Block> ReferenceBlocks(const std::vector<std::string>& lines) {
  std::vector<Block> blocks;
  size_t next = 0;
  bool pending = false;
  uint32_t pendingAddress = 0;
  std::vector<uint8_t> pendingData;
  for (;;) {
    Block block{0, 0, {}};
    if (pending) {
      block.address = pendingAddress;
      block.bytes = pendingData;
      pending = false;
    }
    while (next < lines.size()) {
      uint8_t data[kRecordDataBytes];
      uint32_t address = 0;
      const int n = FwParseRecord(lines[next++], address, data);
      if (n < 0) {
        blocks.push_back({kInvalidFirmwareFile, 0, {}});
        return blocks;
      }
      if (n == 0) continue;
      if (block.bytes.empty()) block.address = address;
      if (uint64_t{block.address} + block.bytes.size() != address || block.bytes.size() + n > kBlockBytes) {
        pending = true;
        pendingAddress = address;
        pendingData.assign(data, data + n);
        break;
      }
      block.bytes.insert(block.bytes.end(), data, data + n);
    }
    block.result = static_cast<int>(block.bytes.size());
    if (block.result == 0) block.address = 0;
    blocks.push_back(block);
    if (block.result == 0) return blocks;
  }
}

std::vector<Block> ReadAllBlocks(FwTextFile& file) {
  std::vector<Block> blocks;
  FwReader reader;
  for (;;) {
    uint8_t buffer[kBlockBytes + 1];
    buffer[kBlockBytes] = 0xCC;
    uint32_t address = 0;
    const int n = reader.ReadBlock(file, address, buffer);
    FUZZ_CHECK(buffer[kBlockBytes] == 0xCC);
    FUZZ_CHECK(n == kInvalidFirmwareFile || (n >= 0 && n <= static_cast<int>(kBlockBytes)));
    if (n > 0) {
      blocks.push_back({n, address, std::vector<uint8_t>(buffer, buffer + n)});
      continue;
    }
    blocks.push_back({n, 0, {}});
    // A refusal says why: a read error, or a line among those read.
    if (n < 0) {
      FUZZ_CHECK(reader.Problem().readError ||
                 (reader.Problem().lineNumber >= 1 && reader.Problem().lineNumber <= reader.Lines() &&
                  reader.Problem().record.fault != FwRecordFault::kNone));
    }
    if (n == 0) {
      FUZZ_CHECK(reader.ReadBlock(file, address, buffer) == 0);  // and again 0
    }
    return blocks;
  }
}

}  // namespace

// Byte 0: bit 7 injects a read error, bits 0-6 the number of chunk-size bytes that follow;
// if a read error is injected, the next 2 bytes give its offset; the rest is the file.
void FuzzSrecReader(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const bool injectError = (data[0] & 0x80) != 0;
  size_t chunkCount = std::min<size_t>(data[0] & 0x7F, size - 1);
  const uint8_t* chunks = data + 1;
  size_t at = 1 + chunkCount;
  long failAfter = -1;
  if (injectError) {
    if (size < at + 2) return;
    failAfter = data[at] << 8 | data[at + 1];
    at += 2;
  }
  const uint8_t* text = data + at;
  const size_t textBytes = size - at;

  ChunkedFile file(text, textBytes, chunks, chunkCount, failAfter);
  FUZZ_CHECK(file.Open("/dev/null"));  // an open file; the bytes come from ReadRaw
  const std::vector<Block> got = ReadAllBlocks(file);
  const std::vector<Block> want = ReferenceBlocks(ReferenceLines(text, textBytes));
  if (!injectError) {
    FUZZ_CHECK(got == want);
    return;
  }
  // With a read error: the same blocks up to where the error struck, then -4003 (unless the
  // reading ended, or met an invalid line, before the error was reached).
  FUZZ_CHECK(!got.empty() && got.size() <= want.size());
  for (size_t i = 0; i + 1 < got.size(); ++i) FUZZ_CHECK(got[i] == want[i]);
  FUZZ_CHECK(got.back() == want[got.size() - 1] || got.back().result == kInvalidFirmwareFile);
}

}  // namespace tarnlink::fuzz
