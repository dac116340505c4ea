#pragma once
// The firmware file reader: a firmware file is a text file of Motorola S-records. FwParseRecord
// decodes and checks one line; an FwReader gathers the data of consecutive records into flash
// blocks of at most 1024 bytes, whole records only, in file order.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tarnlink {

inline constexpr size_t kLineBufferChars = 520;  // a line read holds at most 519 characters
inline constexpr size_t kRecordDataBytes = 256;  // the largest accepted data field is 252 bytes
inline constexpr size_t kBlockBytes = 1024;

enum class FwLineRead { kLine, kEnd, kError };

// A firmware file opened for reading as text, line by line. A CR LF pair reads as one LF, a lone
// CR stays in the line, and a Ctrl-Z (0x1A) ends the file. The length and the read position count
// the file's raw bytes, so they can drive a percentage. Reads go through a large buffer.
class FwTextFile {
 public:
  FwTextFile();
  virtual ~FwTextFile();
  FwTextFile(const FwTextFile&) = delete;
  FwTextFile& operator=(const FwTextFile&) = delete;

  bool Open(const std::filesystem::path& path);  // false when it cannot be opened
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  uint64_t LengthBytes() const { return lengthBytes_; }
  uint64_t PositionBytes() const { return positionBytes_; }

  // The next line into line (replaced): at most 519 characters, its LF included when it fits.
  // kEnd when the file holds no further character; kError when reading the file failed (the file
  // then stays failed). A line cut by the end of the file or a Ctrl-Z has no LF.
  FwLineRead ReadLine(std::string& line);

 protected:
  // Fills buffer with up to bytes raw bytes: the count read, 0 at the end, -1 on a read error.
  virtual long ReadRaw(uint8_t* buffer, size_t bytes);

 private:
  int Refill();  // 1 when more bytes are buffered, 0 at the end, -1 on a read error

  std::FILE* file_ = nullptr;
  uint64_t lengthBytes_ = 0;
  uint64_t positionBytes_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t begin_ = 0;  // next unread byte in buffer_
  size_t end_ = 0;    // one past the last buffered byte
  bool atEnd_ = false;
  bool failed_ = false;
};

// One record line (with its line feed) decoded: the number of data bytes (1 to 252) of a data
// record with its address and data, 0 for a record without data, -1 for an invalid line.
int FwParseRecord(std::string_view line, uint32_t& address, uint8_t* data);

// Gathers a firmware file's records into flash blocks. A record read ahead that did not fit its
// block is held until the next block, so one reader reads one file from its start to its end; a
// new file takes a new reader (or Restart).
class FwReader {
 public:
  // The next flash block of the file: its length (1 to 1024) with its start address, 0 when the
  // file holds no further data, or -4003 when a line is not a valid record or the file cannot be
  // read.
  int ReadBlock(FwTextFile& file, uint32_t& blockAddress, uint8_t* block);

  // Forgets the record read ahead, so that the next block starts with the next line read.
  void Restart() { pending_.count = 0; }

 private:
  // The record read ahead; a count of 0 or less means none.
  struct PendingRecord {
    uint32_t address = 0;
    uint8_t data[kRecordDataBytes] = {};
    int count = 0;
  };
  PendingRecord pending_;
  std::string line_;
};

}  // namespace tarnlink
