#pragma once
// The per-user store in which the dialog keeps its settings through QSettings, read without Qt so
// that the command-line tool can share them. On Windows it is the registry key
// HKEY_CURRENT_USER\Software\<organisation>\<application>\<group> (REG_DWORD numbers, REG_SZ
// texts); elsewhere the INI file $XDG_CONFIG_HOME/<organisation>/<application>.conf (default
// ~/.config/...), section [<group>]. Only the dialog writes the store.
#include <optional>
#include <string>
#include <string_view>

namespace tarnlink {

struct UserStoreKey {
  std::string_view organisation;  // "Korvane"
  std::string_view application;   // "Tarnlink"
  std::string_view group;         // "Setup Revuda-DUZ"
};

// One value as the dialog's QSettings would read it back: a number as its decimal text, a text
// as written (unescaped, unquoted). nullopt when the store, the group or the value is absent or
// cannot be read.
std::optional<std::string> ReadUserStoreValue(const UserStoreKey& where, std::string_view name);

}  // namespace tarnlink
