// The per-user firmware folder on Windows: %LOCALAPPDATA%\Tarnlink\Firmware. The variable is
// taken when it is set, so that an operator (or a test) can point it elsewhere as for every other
// program; otherwise the shell's known folder.
#include <windows.h>
// windows.h first: the shell headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "platform/user_data_dir.h"

namespace tarnlink {
namespace {

std::wstring EnvironmentVariable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return {};
  value.resize(length);
  return value;
}

std::filesystem::path KnownLocalAppData() {
  PWSTR folder = nullptr;
  std::filesystem::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder != nullptr)
    result = std::filesystem::path(folder);
  CoTaskMemFree(folder);
  return result;
}

}  // namespace

std::filesystem::path UserFirmwareDirectory() {
  std::filesystem::path folder = LocalAppDataFirmwareDirectory(EnvironmentVariable(L"LOCALAPPDATA"));
  if (folder.empty()) folder = LocalAppDataFirmwareDirectory(KnownLocalAppData());
  return folder;
}

}  // namespace tarnlink
