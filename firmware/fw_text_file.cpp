#include <algorithm>
#include <cstring>
#include <system_error>

#include "firmware/srec.h"

namespace tarnlink {
namespace {

constexpr size_t kReadBufferBytes = 64 * 1024;
constexpr uint8_t kCtrlZ = 0x1A;

// The index of the first LF, CR or Ctrl-Z among the count bytes, count when there is none. Each
// search is bounded by the stop found before it, so a line costs three short memchr scans.
size_t StopAt(const uint8_t* bytes, size_t count) {
  size_t stop = count;
  for (const int c : {int{'\n'}, int{'\r'}, int{kCtrlZ}}) {
    if (const void* hit = std::memchr(bytes, c, stop))
      stop = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
  }
  return stop;
}

}  // namespace

FwTextFile::FwTextFile() : buffer_(new uint8_t[kReadBufferBytes]) {}

FwTextFile::~FwTextFile() { Close(); }

bool FwTextFile::Open(const std::filesystem::path& path) {
  Close();
  // A directory would open here and seem endless, failing only after the firmware region was
  // erased; opening a pipe could wait for ever. Neither is a firmware file.
  if (path.empty()) return false;
  std::error_code ec;
  const auto type = std::filesystem::status(path, ec).type();
  if (type == std::filesystem::file_type::directory || type == std::filesystem::file_type::fifo) return false;
#ifdef _WIN32
  // Windows paths are wide; the narrow fopen would take them in the ANSI code page.
  std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (file == nullptr) return false;
  // Our own buffer does the buffering; a second one inside stdio would only copy twice.
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return false;
  }
  const long length = std::ftell(file);
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return false;
  }
  file_ = file;
  lengthBytes_ = static_cast<uint64_t>(length);
  return true;
}

void FwTextFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  lengthBytes_ = 0;
  positionBytes_ = 0;
  begin_ = end_ = 0;
  atEnd_ = false;
  failed_ = false;
}

long FwTextFile::ReadRaw(uint8_t* buffer, size_t bytes) {
  const size_t count = std::fread(buffer, 1, bytes, file_);
  if (count > 0) return static_cast<long>(count);
  return std::ferror(file_) ? -1 : 0;
}

int FwTextFile::Refill() {
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const long count = ReadRaw(buffer_.get() + end_, kReadBufferBytes - end_);
  if (count < 0) return -1;
  if (count == 0) return 0;
  end_ += static_cast<size_t>(count);
  return 1;
}

FwLineRead FwTextFile::ReadLine(std::string& line) {
  line.clear();
  if (file_ == nullptr || failed_) return FwLineRead::kError;
  const auto fail = [this, &line] {
    failed_ = true;
    line.clear();
    return FwLineRead::kError;
  };
  const auto consume = [this](size_t bytes) {
    begin_ += bytes;
    positionBytes_ += bytes;
  };
  lastLineEnd_ = FwLineEnd::kCut;  // unless the loop below ends the line otherwise
  while (line.size() < kLineBufferChars - 1) {
    if (begin_ == end_) {
      lastLineEnd_ = FwLineEnd::kEndOfFile;
      if (atEnd_) break;
      const int more = Refill();
      if (more < 0) return fail();
      if (more == 0) {
        atEnd_ = true;
        break;
      }
      lastLineEnd_ = FwLineEnd::kCut;
    }
    // Take the run of ordinary characters at once; stop at a line end, a CR or a Ctrl-Z.
    const uint8_t* bytes = buffer_.get() + begin_;
    const size_t limit = std::min(kLineBufferChars - 1 - line.size(), end_ - begin_);
    const size_t run = StopAt(bytes, limit);
    line.append(reinterpret_cast<const char*>(bytes), run);
    consume(run);
    if (run == limit) continue;

    const uint8_t c = bytes[run];
    if (c == kCtrlZ) {  // the rest of the file is not text
      lastLineEnd_ = FwLineEnd::kCtrlZ;
      atEnd_ = true;
      end_ = begin_;
      break;
    }
    if (c == '\n') {
      line += '\n';
      consume(1);
      lastLineEnd_ = FwLineEnd::kLineFeed;
      return FwLineRead::kLine;
    }
    // A CR: look at the next byte, which may still lie in the file.
    if (begin_ + 1 == end_ && !atEnd_) {
      const int more = Refill();
      if (more < 0) return fail();
      if (more == 0) atEnd_ = true;
    }
    if (begin_ + 1 < end_ && buffer_[begin_ + 1] == '\n') {
      line += '\n';
      consume(2);
      lastLineEnd_ = FwLineEnd::kLineFeed;
      return FwLineRead::kLine;
    }
    line += '\r';
    consume(1);
  }
  return line.empty() ? FwLineRead::kEnd : FwLineRead::kLine;
}

}  // namespace tarnlink
