#pragma once
// The firmware file reader: a firmware file is a text file of Motorola S-records. FwParseRecord
// decodes and checks one line; an FwReader gathers the data of consecutive records into flash
// blocks of at most 1024 bytes, whole records only, in file order.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnlink {

inline constexpr size_t kLineBufferChars = 520;  // a line read holds at most 519 characters
inline constexpr size_t kRecordDataBytes = 256;  // the largest accepted data field is 252 bytes
inline constexpr size_t kBlockBytes = 1024;

enum class FwLineRead { kLine, kEnd, kError };

// What ended the last line read: its LF, the end of the file, a Ctrl-Z, or the line buffer being
// full (the line goes on in the next read).
enum class FwLineEnd { kLineFeed, kEndOfFile, kCtrlZ, kCut };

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
  FwLineEnd LastLineEnd() const { return lastLineEnd_; }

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
  FwLineEnd lastLineEnd_ = FwLineEnd::kEndOfFile;
};

// Why a line is not a valid record, as the record parser found it.
enum class FwRecordFault : uint8_t {
  kNone,
  kEmptyLine,       // nothing but the line end
  kNul,             // a NUL inside the line (at)
  kNoStart,         // no 'S' or 's'
  kTooShort,        // too short for a type and a byte count
  kLengthMismatch,  // the line's length is not what its byte count (count) demands
  kCountTooSmall,   // the byte count (count) leaves no room for the address and checksum
  kNotHex,          // the character at `at` is no hexadecimal digit
  kChecksum,        // the checksum does not match
};
struct FwRecordProblem {
  FwRecordFault fault = FwRecordFault::kNone;
  size_t at = 0;       // kNul, kNotHex: index of the character in the line
  unsigned count = 0;  // kLengthMismatch, kCountTooSmall: the record's byte count
  char character = 0;  // kNotHex: the character
};

// One record line (with its line feed) decoded: the number of data bytes (1 to 252) of a data
// record with its address and data, 0 for a record without data, -1 for an invalid line, whose
// fault goes to problem when one is given.
int FwParseRecord(std::string_view line, uint32_t& address, uint8_t* data, FwRecordProblem* problem);
inline int FwParseRecord(std::string_view line, uint32_t& address, uint8_t* data) {
  return FwParseRecord(line, address, data, nullptr);
}

// Why a reader stopped before the end of its file: a read error, or the first line that is not
// a valid record with what the line reader and the record parser found in it.
struct FwReadProblem {
  bool readError = false;
  uint64_t lineNumber = 0;  // 1-based; 0 when no line was refused
  FwRecordProblem record;
  FwLineEnd lineEnd = FwLineEnd::kLineFeed;  // what ended the refused line
  uint64_t lineChars = 0;  // the refused line's characters before its line end, read to its end
  int nonTextByte = -1;    // the line's first byte that is no text character (a binary file); -1: none
  size_t nonTextAt = 0;    // its index in the line
};

// Gathers a firmware file's records into flash blocks. A record read ahead that did not fit its
// block is held until the next block, so one reader reads one file from its start to its end; a
// new file takes a new reader (or Restart).
class FwReader {
 public:
  // The next flash block of the file: its length (1 to 1024) with its start address, 0 when the
  // file holds no further data, or -4003 when a line is not a valid record or the file cannot be
  // read.
  int ReadBlock(FwTextFile& file, uint32_t& blockAddress, uint8_t* block);

  // Starts afresh for another file: forgets the record read ahead, the counts and the last
  // problem, so that nothing of one file reaches the next.
  void Restart() { *this = FwReader(); }

  // Lines read so far (the refused one included), records by their type character (upper-cased),
  // and why the last ReadBlock that returned an error stopped.
  uint64_t Lines() const { return lines_; }
  const std::array<uint64_t, 256>& RecordTypes() const { return recordTypes_; }
  const FwReadProblem& Problem() const { return problem_; }

 private:
  void Refuse(FwTextFile& file, const FwRecordProblem& record);

  // The record read ahead; a count of 0 or less means none.
  struct PendingRecord {
    uint32_t address = 0;
    uint8_t data[kRecordDataBytes] = {};
    int count = 0;
  };
  PendingRecord pending_;
  std::string line_;
  uint64_t lines_ = 0;
  std::array<uint64_t, 256> recordTypes_{};
  FwReadProblem problem_;
};

// One flash block as the file gives it, and how far into the file reading it went (for the
// programming sequence's percentage).
struct FwBlock {
  uint32_t address = 0;
  std::vector<uint8_t> data;
  uint64_t fileBytesRead = 0;
};

// A whole firmware file read once: the blocks in file order up to the end of the file or up to
// the first line that is not a valid record, and what the reading found on the way.
struct FwFileBlocks {
  uint64_t fileBytes = 0;
  std::vector<FwBlock> blocks;
  bool complete = false;  // read to its end, every line a valid record
  FwReadProblem problem;  // when not complete
  uint64_t lines = 0;
  std::array<uint64_t, 256> recordTypes{};
};

// Reads the open file from where it stands to its end (or its first bad line) through reader,
// which starts afresh: nothing read ahead of another file may reach this one.
FwFileBlocks FwReadFileBlocks(FwReader& reader, FwTextFile& file);
}  // namespace tarnlink
