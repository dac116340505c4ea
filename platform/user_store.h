#pragma once
// The per-user store in which the dialog keeps its settings, read and written without Qt in the
// form the dialog's earlier versions kept through QSettings, so that a store either of them left
// reads back the same. On Windows it is the registry key
// HKEY_CURRENT_USER\Software\<organisation>\<application>\<group> (REG_DWORD numbers, REG_SZ
// texts); elsewhere the INI file $XDG_CONFIG_HOME/<organisation>/<application>.conf (default
// ~/.config/...), section [<group>].
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnlink {

struct UserStoreKey {
  std::string_view organisation;  // "Korvane"
  std::string_view application;   // "Tarnlink"
  std::string_view group;         // "Setup Revuda-DUZ"
};

// A place of the store that could not be read as it stands, and why ("is a directory").
struct UserStoreProblem {
  std::string place;  // the file (or registry key) as the operator would look for it
  std::string why;
};

// One read of a group: each value present as the dialog's QSettings would read it back (a number
// as its decimal text, a text unescaped and unquoted; a value that is no text is left out), and
// every place passed over. Never throws for anything a file or key holds.
struct UserStoreValue {
  std::string text;
  std::string place;  // where it was found
};

struct UserStoreRead {
  std::map<std::string, UserStoreValue, std::less<>> values;
  std::vector<UserStoreProblem> problems;
};

UserStoreRead ReadUserStoreGroup(const UserStoreKey& where);

// One value of ReadUserStoreGroup; nullopt when absent or unreadable.
inline std::optional<std::string> ReadUserStoreValue(const UserStoreKey& where, std::string_view name) {
  const UserStoreRead read = ReadUserStoreGroup(where);
  const auto found = read.values.find(name);
  if (found == read.values.end()) return std::nullopt;
  return found->second.text;
}

// One value to write: a number, or a text (UTF-8).
struct UserStoreEntry {
  std::string_view name;
  std::optional<int> number;
  std::string text;  // when number is empty
};

// Writes the values into the group, creating the file or keys as needed and keeping whatever
// else the store holds. On failure, false and why (nothing is half-written: the file is replaced
// in one step).
bool WriteUserStoreGroup(const UserStoreKey& where, std::span<const UserStoreEntry> entries,
                         std::string& why);

}  // namespace tarnlink
