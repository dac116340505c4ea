#pragma once
// Paths and the UTF-8 texts the tool keeps them in. A narrow std::filesystem::path conversion
// goes through the ANSI code page on Windows, which cannot hold every file name (a folder named
// after its user may not fit it, and a name that does not fit even throws); these go through
// UTF-8 on every system. On Linux both are plain copies.
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnlink {

std::filesystem::path PathFromUtf8(std::string_view utf8);
// A name that cannot be written as UTF-8 (a lone UTF-16 surrogate in a Windows file name) gives
// "?" in its place rather than failing.
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace tarnlink
