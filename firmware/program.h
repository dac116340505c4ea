#pragma once
// The firmware programming sequence: check the file, erase the firmware region, program its
// blocks in file order, read the image header back, check it, and program the marker last.
#include <cstdint>
#include <filesystem>

#include "loader/status_line.h"

namespace tarnlink {

class FwTextFile;
class Loader;

inline constexpr int kInvalidFirmwareFile = -4003;
inline constexpr uint64_t kMinFirmwareFileBytes = 100000;

// Programs the file of this version in directory (FwFilePath of KV7LNKFW) through loader.
int FwProgramFile(Loader& loader, const std::filesystem::path& directory, uint16_t version, StatusLine& status);

// The same sequence for a file named directly (the command-line tool's `update FILE`).
int FwProgramPath(Loader& loader, const std::filesystem::path& path, StatusLine& status);

// The same sequence for a file already opened; the file is closed on every path.
int FwProgramOpenFile(Loader& loader, FwTextFile& file, StatusLine& status);

// The same through the tool's own loader, the first with the file beside the tool.
int FwProgramFile(uint16_t version, StatusLine& status);
int FwProgramPath(const std::filesystem::path& path, StatusLine& status);
int FwProgramOpenFile(FwTextFile& file, StatusLine& status);

}  // namespace tarnlink
