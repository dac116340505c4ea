#pragma once
// Firmware files lie beside the tool or in the operator's per-user folder, named by the firmware
// identification, a dot and the version as three digits: KV7LNKFW.123 holds version 123, shown
// as 1.23.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace tarnlink {

inline constexpr char kFirmwareId[] = "KV7LNKFW";

// The directory that holds the running tool, where its firmware files lie; empty when the
// executable's path is unknown.
std::filesystem::path FwToolDirectory();

// The file of a version (1 to 255) in directory; empty when the version is not valid or the
// directory is empty.
std::filesystem::path FwFilePath(const std::filesystem::path& directory, std::string_view baseName,
                                 uint16_t version);
// The same beside the running tool.
std::filesystem::path FwFilePath(std::string_view baseName, uint16_t version);

// The highest version among the files in directory (0 when none); may exceed 255.
uint16_t FwFindNewest(const std::filesystem::path& directory, std::string_view baseName);
// The same beside the running tool.
uint16_t FwFindNewest(std::string_view baseName);

// The newest firmware file over several directories and where it lies.
struct FwNewestFile {
  uint16_t version = 0;        // 0 when none; may exceed 255
  std::filesystem::path path;  // the file as it lies there; empty when version is not valid
};

// The highest version over the directories, each searched as FwFindNewest searches one. On equal
// versions the earlier directory's file wins, so the tool's own folder goes first. The path is
// the name found there, in whatever letter case it lies.
FwNewestFile FwFindNewestFile(std::span<const std::filesystem::path> directories, std::string_view baseName);

// ".042" gives 42; anything but exactly four characters ending in three digits gives 0.
uint16_t FwVersionFromExt(std::string_view extension);

}  // namespace tarnlink
