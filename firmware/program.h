#pragma once
// The firmware programming sequence: check the file, erase the firmware region, program its
// blocks in file order, read the image header back, check it, and program the marker last.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "loader/status_line.h"

namespace tarnlink {

class FwReader;
class FwTextFile;
class Loader;
struct FwFileBlocks;

inline constexpr int kInvalidFirmwareFile = -4003;
inline constexpr uint64_t kMinFirmwareFileBytes = 100000;

// Programs the file of this version in directory (FwFilePath of KV7LNKFW) through loader,
// reading its blocks with reader (which starts afresh at the file's first line).
int FwProgramFile(Loader& loader, FwReader& reader, const std::filesystem::path& directory, uint16_t version,
                  StatusLine& status);

// Runs after every block is programmed and the header read back passed its check, just before
// the marker: 0 lets the marker be written; any other code ends the sequence with that code and
// leaves the image unmarked (a whole-image verify, for instance).
using BeforeMarker = std::function<int()>;

// The same sequence for a file named directly (the command-line tool's `update FILE`).
int FwProgramPath(Loader& loader, FwReader& reader, const std::filesystem::path& path, StatusLine& status,
                  const BeforeMarker& beforeMarker = {});

// The same sequence for a file already opened; the file is read once, then closed, then programmed.
int FwProgramOpenFile(Loader& loader, FwReader& reader, FwTextFile& file, StatusLine& status,
                      const BeforeMarker& beforeMarker = {});

// The same sequence for a file already read (FwReadFileBlocks): it programs the blocks read, the
// file is not opened again. A file that was not read to its end is refused after the blocks
// before its fault, as the sequence reading the file block by block would find it.
int FwProgramBlocks(Loader& loader, const FwFileBlocks& file, StatusLine& status,
                    const BeforeMarker& beforeMarker = {});

}  // namespace tarnlink
