#include "platform/path_text.h"

#include <system_error>

namespace tarnlink {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  const std::u8string text(utf8.begin(), utf8.end());
  try {
    return std::filesystem::path(text);
  } catch (const std::system_error&) {
    // Not UTF-8 (Windows only; Linux copies the bytes): the bytes as the system reads them.
    return std::filesystem::path(std::string(utf8));
  }
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::system_error&) {
    return "?";
  }
}

}  // namespace tarnlink
