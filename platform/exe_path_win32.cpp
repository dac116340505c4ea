#include <windows.h>

#include <string>

#include "platform/exe_path.h"

namespace tarnlink {

std::filesystem::path ExecutablePath() {
  // The path may be longer than MAX_PATH (a long-path-aware process, a \\?\ path); grow the
  // buffer until the whole name fits instead of working with a cut one.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tarnlink
