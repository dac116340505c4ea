#include <windows.h>

#include "platform/dir_names.h"
#include "platform/win32_text.h"

namespace tarnlink {
namespace {

// The \\?\ form of an absolute path lifts the 260-character limit of the file functions; a
// relative path cannot take it and stays as it is.
std::wstring LongPathForm(const std::filesystem::path& path) {
  std::wstring text = path.lexically_normal().wstring();
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (text.rfind(L"\\\\?\\", 0) == 0) return text;
  if (text.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + text.substr(2);
  if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\') return L"\\\\?\\" + text;
  return text;
}

}  // namespace

std::vector<std::string> DirectoryEntryNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  std::wstring pattern = LongPathForm(directory);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  // FindExInfoBasic: the short 8.3 names are not wanted, and are not matched against anything.
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name(entry.cFileName);
    if (name == L"." || name == L"..") continue;
    std::string narrow = win32::Narrow(name);
    if (!narrow.empty()) names.push_back(std::move(narrow));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

}  // namespace tarnlink
