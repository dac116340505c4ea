/*
 * Creates a uniquely named directory under the system temporary directory, writes whole files into
 * it, and removes it recursively on destruction.
 */
#include "testkit/temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tarnlink::testing {

TempDir::TempDir() {
  static std::atomic<unsigned> next{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Each name combines the process id with a process-wide counter. create_directory returns false
  // without an error when the name already exists, so the loop tries the next number; any real
  // error throws.
  for (;;) {
    std::filesystem::path candidate =
        base / ("tarnlink-" + std::to_string(getpid()) + "-" + std::to_string(next++));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = std::move(candidate);
      return;
    }
    if (ec) throw std::runtime_error("cannot make a temporary directory: " + ec.message());
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::WriteFile(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  return file;
}

}  // namespace tarnlink::testing
