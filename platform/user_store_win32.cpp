#include <windows.h>

#include <string>
#include <vector>

#include "platform/user_store.h"
#include "platform/win32_text.h"

namespace tarnlink {
namespace {

// Closes the key on every path out.
class RegistryKey {
 public:
  explicit RegistryKey(const std::wstring& path) {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// A text value's characters up to its first terminating zero: the registry does not promise
// that a REG_SZ ends in one, or that it ends in just one.
std::string TextOf(const std::vector<BYTE>& data) {
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
  return win32::Narrow(text);
}

}  // namespace

// Only reads: nothing is created when the key is absent (the dialog creates it when it stores).
std::optional<std::string> ReadUserStoreValue(const UserStoreKey& where, std::string_view name) {
  std::string path = "Software\\";
  path.append(where.organisation).append("\\").append(where.application).append("\\").append(where.group);
  const std::wstring widePath = win32::Widen(path);
  const std::wstring wideName = win32::Widen(name);
  if (widePath.empty() || (wideName.empty() && !name.empty())) return std::nullopt;

  RegistryKey key(widePath);
  if (key.get() == nullptr) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The value may grow between the two calls; ask again with the new size.
  std::vector<BYTE> data;
  LONG rc;
  do {
    data.resize(size + sizeof(wchar_t));
    size = static_cast<DWORD>(data.size());
    rc = RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, data.data(), &size);
  } while (rc == ERROR_MORE_DATA);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  data.resize(size);

  switch (type) {
    case REG_DWORD: {
      if (size != sizeof(DWORD)) return std::nullopt;
      // QSettings reads a REG_DWORD back as a signed int: the -1 that a list without a selection
      // stores comes back as -1, not 4294967295.
      int32_t value;
      memcpy(&value, data.data(), sizeof value);
      return std::to_string(value);
    }
    case REG_QWORD: {
      if (size != sizeof(int64_t)) return std::nullopt;
      int64_t value;
      memcpy(&value, data.data(), sizeof value);
      return std::to_string(value);
    }
    case REG_SZ:
    case REG_EXPAND_SZ:
      return TextOf(data);
    default:
      return std::nullopt;
  }
}

}  // namespace tarnlink
