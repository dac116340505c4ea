// The dialog's per-user store on Windows: the registry key that QSettings kept for "Korvane" /
// "Tarnlink", numbers as REG_DWORD and texts as REG_SZ, read and written as QSettings did.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/stored_text.h"
#include "platform/user_store.h"
#include "platform/win32_text.h"

namespace tarnlink {
namespace {

// Closes the key on every path out.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY get() const { return key_; }
  HKEY* out() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

std::string KeyPath(const UserStoreKey& where) {
  std::string path = "Software\\";
  path.append(where.organisation).append("\\").append(where.application).append("\\").append(where.group);
  return path;
}

std::string ErrorText(LONG error) { return std::system_category().message(static_cast<int>(error)); }

// A text value's characters up to its first terminating zero: the registry does not promise
// that a REG_SZ ends in one, or that it ends in just one.
std::string TextOf(const std::vector<BYTE>& data) {
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
  return win32::Narrow(text);
}

// One value as QSettings reads it back: a REG_DWORD as a signed int (the -1 that a list without a
// selection stores comes back as -1, not 4294967295), a REG_QWORD as its number, a text through
// the stored form's '@' rules.
std::optional<std::string> ValueOf(DWORD type, const std::vector<BYTE>& data) {
  switch (type) {
    case REG_DWORD: {
      if (data.size() != sizeof(DWORD)) return std::nullopt;
      int32_t value;
      memcpy(&value, data.data(), sizeof value);
      return std::to_string(value);
    }
    case REG_QWORD: {
      if (data.size() != sizeof(int64_t)) return std::nullopt;
      int64_t value;
      memcpy(&value, data.data(), sizeof value);
      return std::to_string(value);
    }
    case REG_SZ:
    case REG_EXPAND_SZ:
      return TextOfStoredForm(TextOf(data));
    default:
      return std::nullopt;
  }
}

std::optional<std::string> QueryValue(HKEY key, const std::wstring& name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The value may grow between the two calls; ask again with the new size.
  std::vector<BYTE> data;
  LONG rc;
  do {
    data.resize(size + sizeof(wchar_t));
    size = static_cast<DWORD>(data.size());
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
  } while (rc == ERROR_MORE_DATA);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  data.resize(size);
  return ValueOf(type, data);
}

// The names of the key's values (at most 16383 characters each, the registry's own limit).
std::vector<std::wstring> ValueNames(HKEY key) {
  std::vector<std::wstring> names;
  std::vector<wchar_t> name(16384);
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    const LONG rc = RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) names.emplace_back(name.data(), length);
  }
  return names;
}

}  // namespace

// Only reads: nothing is created when the key is absent (the dialog creates it when it stores).
UserStoreRead ReadUserStoreGroup(const UserStoreKey& where) {
  UserStoreRead result;
  const std::string path = KeyPath(where);
  const std::wstring widePath = win32::Widen(path);
  if (widePath.empty()) return result;
  RegistryKey key;
  const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, widePath.c_str(), 0, KEY_QUERY_VALUE, key.out());
  const std::string place = "HKEY_CURRENT_USER\\" + path;
  if (rc == ERROR_FILE_NOT_FOUND) return result;
  if (rc != ERROR_SUCCESS) {
    result.problems.push_back({place, "cannot be opened: " + ErrorText(rc)});
    return result;
  }
  for (const std::wstring& name : ValueNames(key.get())) {
    if (auto text = QueryValue(key.get(), name))
      result.values.emplace(win32::Narrow(name), UserStoreValue{*text, place});
  }
  return result;
}

bool WriteUserStoreGroup(const UserStoreKey& where, std::span<const UserStoreEntry> entries,
                         std::string& why) {
  const std::string path = KeyPath(where);
  RegistryKey key;
  const LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, win32::Widen(path).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, key.out(), nullptr);
  if (rc != ERROR_SUCCESS) {
    why = "HKEY_CURRENT_USER\\" + path + " cannot be created: " + ErrorText(rc);
    return false;
  }
  for (const UserStoreEntry& entry : entries) {
    const std::wstring name = win32::Widen(entry.name);
    LONG set = ERROR_SUCCESS;
    if (entry.number) {
      const DWORD value = static_cast<DWORD>(*entry.number);
      set = RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
    } else {
      const std::wstring text = win32::Widen(StoredFormOfText(entry.text));
      set = RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    if (set != ERROR_SUCCESS) {
      why = std::string(entry.name) + " cannot be written: " + ErrorText(set);
      return false;
    }
  }
  return true;
}

}  // namespace tarnlink
