#pragma once
// A fresh directory under the system's temporary directory, removed with everything in it when
// the fixture goes away.
#include <filesystem>
#include <string_view>

namespace tarnlink::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes bytes (text or binary, written as given) into a file of the directory; its full path.
  std::filesystem::path WriteFile(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tarnlink::testing
