#pragma once
// UTF-8 and UTF-16 conversions for the Win32 files of this folder and the native dialog (win32/):
// the tool keeps texts in UTF-8, Windows takes and gives wide characters. Windows only.
#include <string>
#include <string_view>

namespace tarnlink::win32 {

// Invalid input gives the empty text.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace tarnlink::win32
