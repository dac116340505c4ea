#pragma once
// The INI form in which the dialog's earlier versions kept their settings through QSettings on
// Linux, read the way QSettings reads it back and written the way QSettings writes it, so that
// either reads what the other wrote.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnlink::ini {

// Every key of one file's text as QSettings names it ("Setup Revuda-DUZ/Baudrate"), with its raw
// text after the '='; a later line with the same key replaces an earlier one.
std::map<std::string, std::string> ParseKeys(std::string_view data);

// What a raw value means once QSettings has read it: a text, or nullopt for a typed value.
std::optional<std::string> UnescapeValue(std::string_view raw);

// A text as QSettings writes it after the '=' (quoted and escaped where needed).
std::string EscapeValue(std::string_view text);

// A key path as QSettings compares it: no empty parts, no leading or trailing '/'.
std::string NormalKey(std::string_view key);

// The file's text with the group's values set to these raw texts (name, escaped value): every
// line that set one of them before is dropped, the new lines go right after the group's first
// section header (a new section at the end when it has none), and everything else stays as it was.
std::string MergeGroup(std::string_view data, std::string_view group,
                       const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace tarnlink::ini
