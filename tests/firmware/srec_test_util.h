#pragma once
// Helpers for the firmware reader tests: record lines, the blocks of a whole file, a file whose
// reads fail part-way.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/srec.h"
#include "tools/mkfw.h"

namespace tarnlink::testing {

struct Block {
  uint32_t address;
  std::vector<uint8_t> bytes;
  bool operator==(const Block&) const = default;
};

struct BlockRead {
  std::vector<Block> blocks;
  int end = 0;  // what ended the reading: 0 or the error code
};

// Reads blocks with a fresh reader (no pending record) until ReadBlock returns 0 or an error.
inline BlockRead ReadAllBlocks(FwTextFile& file) {
  BlockRead read;
  FwReader reader;
  uint8_t block[kBlockBytes];
  for (;;) {
    uint32_t address = 0;
    const int length = reader.ReadBlock(file, address, block);
    if (length <= 0) {
      read.end = length;
      return read;
    }
    read.blocks.push_back({address, std::vector<uint8_t>(block, block + length)});
  }
}

inline std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return data;
}

// A data record (S1, S2 or S3 by the address width) or any other record type, LF-terminated.
inline std::string Rec(int type, uint32_t address, const std::vector<uint8_t>& data,
                       SrecLineEnd lineEnd = SrecLineEnd::kLf) {
  return SrecRecord(type, address, data, lineEnd);
}

// Records of recordBytes each covering data from address, in address order.
inline std::string Records(int type, uint32_t address, const std::vector<uint8_t>& data, size_t recordBytes) {
  std::string text;
  for (size_t at = 0; at < data.size(); at += recordBytes) {
    const size_t n = std::min(recordBytes, data.size() - at);
    text += Rec(type, address + static_cast<uint32_t>(at),
                std::vector<uint8_t>(data.begin() + at, data.begin() + at + n));
  }
  return text;
}

// A firmware file whose raw reads fail once failAtByte bytes have been delivered, as a disk
// error would make them fail.
class FailingTextFile : public FwTextFile {
 public:
  explicit FailingTextFile(uint64_t failAtByte) : failAtByte_(failAtByte) {}

 protected:
  long ReadRaw(uint8_t* buffer, size_t bytes) override {
    if (delivered_ >= failAtByte_) return -1;
    bytes = static_cast<size_t>(std::min<uint64_t>(bytes, failAtByte_ - delivered_));
    const long count = FwTextFile::ReadRaw(buffer, bytes);
    if (count > 0) delivered_ += static_cast<uint64_t>(count);
    return count;
  }

 private:
  uint64_t failAtByte_;
  uint64_t delivered_ = 0;
};

}  // namespace tarnlink::testing
