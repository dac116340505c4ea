#pragma once
// How the dialog's earlier versions (through QSettings) kept a text in the store, in the INI file
// and in the registry alike: a text that starts with '@' is stored with a second '@' in front, one
// holding a NUL character as "@String(...)", and a stored "@Type(...)" is a typed value, no text.
#include <optional>
#include <string>
#include <string_view>

namespace tarnlink {

// The stored form of a text.
std::string StoredFormOfText(std::string_view text);

// The text a stored form stands for; nullopt for a typed value that is no text.
std::optional<std::string> TextOfStoredForm(std::string_view stored);

}  // namespace tarnlink

namespace tarnlink {

// The code point of the UTF-8 sequence at text[i], advancing i past it; a byte that starts no
// well-formed sequence gives U+FFFD and advances by one.
char32_t NextCodePoint(std::string_view text, size_t& i);

// Appends the code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Whether the text is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view text);

}  // namespace tarnlink
