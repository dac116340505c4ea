#pragma once
// A dialog's initialisation data (resource type 240 under the template's id): the texts that fill
// its lists when it opens, in the order they are kept.
#include <windows.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace tarnlink::win32dlg {

struct DialogInitEntry {
  int controlId = 0;
  unsigned message = 0;  // the 16-bit system's add-string message (DLGINIT_CB_ADDSTRING, ...)
  std::string text;      // ANSI, without its NUL
};

// The entries up to the end mark. An entry cut short ends the list: what the data holds before it
// is kept, nothing is read beyond the data.
std::vector<DialogInitEntry> ParseDialogInit(std::span<const std::byte> data);

// Adds every entry of the template's initialisation data to its list. Returns false when a list
// refused a text; a template without such data has nothing to add.
bool ApplyDialogInit(HWND dialog, HINSTANCE instance, int templateId);

}  // namespace tarnlink::win32dlg
