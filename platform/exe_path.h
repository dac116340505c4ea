#pragma once
// Where the running tool lives: firmware files are looked for beside the executable.
#include <filesystem>

namespace tarnlink {

// Full path of the running executable (on Linux from /proc/self/exe, on Windows from
// GetModuleFileNameW); empty when unknown.
std::filesystem::path ExecutablePath();

// Tests point the tool at a temporary directory; an empty path restores the real one.
void SetExecutablePathForTesting(const std::filesystem::path& path);

}  // namespace tarnlink
