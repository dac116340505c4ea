#include "firmware/fw_files.h"

#include <string>
#include <system_error>

#include "platform/dir_names.h"
#include "platform/exe_path.h"

namespace tarnlink {
namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) return false;
  }
  return true;
}

// Whether a directory entry's name is one the search considers: the base name in any letter case,
// a dot and at most three more characters. Names with fewer than three characters after the dot
// are considered too; their extension then stands for no version.
bool NamedLikeFirmwareFile(std::string_view name, std::string_view baseName) {
  return name.size() > baseName.size() && name.size() <= baseName.size() + 4 &&
         StartsWithIgnoringCase(name, baseName) && name[baseName.size()] == '.';
}

}  // namespace

std::filesystem::path FwToolDirectory() {
  const std::filesystem::path exe = ExecutablePath();
  if (exe.empty()) return {};
  return exe.parent_path();
}

std::filesystem::path FwFilePath(std::string_view baseName, uint16_t version) {
  return FwFilePath(FwToolDirectory(), baseName, version);
}

std::filesystem::path FwFilePath(const std::filesystem::path& directory, std::string_view baseName,
                                 uint16_t version) {
  if (version == 0 || version > 255) return {};
  if (directory.empty()) return {};
  std::string name(baseName);
  name += '.';
  name += static_cast<char>('0' + version / 100);
  name += static_cast<char>('0' + (version % 100) / 10);
  name += static_cast<char>('0' + version % 10);
  // The search finds names in any letter case; open the one it found, so that a file it counts
  // is also a file that can be programmed. The exact name wins when both lie there.
  std::string found;
  for (const std::string& entry : DirectoryEntryNames(directory)) {
    if (entry == name) return directory / name;
    if (found.empty() && entry.size() == name.size() && StartsWithIgnoringCase(entry, name)) found = entry;
  }
  return directory / (found.empty() ? name : found);
}

uint16_t FwFindNewest(std::string_view baseName) { return FwFindNewest(FwToolDirectory(), baseName); }

uint16_t FwFindNewest(const std::filesystem::path& directory, std::string_view baseName) {
  if (directory.empty()) return 0;
  uint16_t best = 0;
  for (const std::string& name : DirectoryEntryNames(directory)) {
    if (!NamedLikeFirmwareFile(name, baseName)) continue;
    const size_t dot = name.rfind('.');
    const uint16_t version = FwVersionFromExt(std::string_view(name).substr(dot));
    if (version > best) best = version;
  }
  return best;
}

FwNewestFile FwFindNewestFile(std::span<const std::filesystem::path> directories, std::string_view baseName) {
  FwNewestFile newest;
  const std::filesystem::path* where = nullptr;
  for (const std::filesystem::path& directory : directories) {
    const uint16_t version = FwFindNewest(directory, baseName);
    if (version > newest.version) {
      newest.version = version;
      where = &directory;
    }
  }
  if (where != nullptr) newest.path = FwFilePath(*where, baseName, newest.version);
  return newest;
}

uint16_t FwVersionFromExt(std::string_view extension) {
  if (extension.size() != 4) return 0;
  uint16_t value = 0;
  for (size_t i = 1; i < 4; ++i) {
    const char c = extension[i];
    if (c < '0' || c > '9') return 0;
    value = static_cast<uint16_t>(value * 10 + (c - '0'));
  }
  return value;
}

}  // namespace tarnlink
