#pragma once
// Where the running tool lives: firmware files are looked for beside the executable.
#include <filesystem>

namespace tarnlink {

// Full path of the running executable (on Linux from /proc/self/exe, on Windows from
// GetModuleFileNameW); empty when unknown.
std::filesystem::path ExecutablePath();

}  // namespace tarnlink
