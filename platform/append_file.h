#pragma once
// A file that lines are appended to, each in one write, so that programs running side by side on
// one file never mix their lines: O_APPEND on Linux, FILE_APPEND_DATA on Windows (the C run-time's
// own append mode there seeks and then writes, which another program can come between).
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnlink {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens PATH (UTF-8), making it when it is missing. An empty text on success, else why not.
  std::string Open(const std::string& path);
  bool IsOpen() const;
  // False when the bytes could not be written whole.
  bool Append(std::string_view bytes);

 private:
  std::intptr_t handle_ = -1;  // a descriptor on Linux, a HANDLE on Windows; -1: none
};

}  // namespace tarnlink
