#pragma once
// The names in a directory, for the firmware search beside the executable.
#include <filesystem>
#include <string>
#include <vector>

namespace tarnlink {

// The names (UTF-8) of every entry of the directory, files and folders alike, without "." and
// "..", in no particular order; empty when the directory cannot be read. Paths longer than 260
// characters work on Windows too.
std::vector<std::string> DirectoryEntryNames(const std::filesystem::path& directory);

}  // namespace tarnlink
