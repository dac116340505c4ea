/*
 * Reads the dialog's initialisation resource (type 240, under the template's id) and fills its
 * lists from it. ParseDialogInit splits the raw bytes into entries and touches no window.
 * ApplyDialogInit finds and locks the resource, parses it, turns each entry's 16-bit message into
 * today's add-string message, widens the ANSI text and sends it to the control. A list that
 * refuses a text makes the result false, but the remaining entries are still added.
 */
#include "win32/dialog_init.h"

#include <cstdint>
#include <cstring>

#include "win32/resource.h"

namespace tarnlink::win32dlg {
namespace {

// Little-endian, as the resource compiler writes it.
uint32_t ReadLe(std::span<const std::byte> data, size_t at, size_t bytes) {
  // The caller keeps at + bytes within data and bytes at most 4. For example, the bytes 03 04 read
  // with bytes 2 give 0x0403.
  uint32_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value |= std::to_integer<uint32_t>(data[at + i]) << (8 * i);
  return value;
}

// The message today's list controls understand for one of the 16-bit system's; 0 for another.
UINT Today(unsigned message) {
  // Any other message gives 0, which ApplyDialogInit counts as a refusal and then skips.
  switch (message) {
    case DLGINIT_CB_ADDSTRING:
      return CB_ADDSTRING;
    case DLGINIT_LB_ADDSTRING:
      return LB_ADDSTRING;
    default:
      return 0;
  }
}

}  // namespace

std::vector<DialogInitEntry> ParseDialogInit(std::span<const std::byte> data) {
  std::vector<DialogInitEntry> entries;
  size_t at = 0;
  // The header is the control id (2 bytes), the message (2 bytes) and the length (4 bytes), 8
  // bytes in all.
  constexpr size_t kHead = 2 + 2 + 4;
  while (at + 2 <= data.size()) {
    const auto controlId = static_cast<int>(ReadLe(data, at, 2));
    // A control id of 0 is the end mark. A header cut short also ends the list, and data.size() -
    // at cannot wrap because at never passes the end.
    if (controlId == 0 || data.size() - at < kHead) break;
    const unsigned message = ReadLe(data, at + 2, 2);
    const size_t length = ReadLe(data, at + 4, 4);
    at += kHead;
    // The check is written against what remains, so a huge length cannot overflow at + length.
    if (length > data.size() - at) break;
    std::string text(reinterpret_cast<const char*>(data.data() + at), length);
    // The kept text stops at its first NUL: "9600" followed by its NUL, length 5, becomes "9600".
    if (const size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
    entries.push_back({controlId, message, std::move(text)});
    at += length;
  }
  return entries;
}

bool ApplyDialogInit(HWND dialog, HINSTANCE instance, int templateId) {
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(RT_DLGINIT_ID));
  // A template without initialisation data counts as success.
  if (!found) return true;
  HGLOBAL loaded = LoadResource(instance, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return false;
  const std::span data(static_cast<const std::byte*>(bytes), SizeofResource(instance, found));
  // This is true only while every entry so far had a known message and was accepted.
  bool added = true;
  for (const DialogInitEntry& entry : ParseDialogInit(data)) {
    const UINT message = Today(entry.message);
    if (message == 0) {
      added = false;
      continue;
    }
    // The texts are ANSI, as the resource compiler keeps them.
    std::wstring wide(entry.text.size(), L'\0');
    const int count = MultiByteToWideChar(CP_ACP, 0, entry.text.data(), static_cast<int>(entry.text.size()),
                                          wide.data(), static_cast<int>(wide.size()));
    // On a failed conversion count is 0, and the empty text is still sent.
    wide.resize(count > 0 ? count : 0);
    const LRESULT index =
        SendDlgItemMessageW(dialog, entry.controlId, message, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    if (index < 0) added = false;  // CB_ERR, CB_ERRSPACE and their list box twins are negative
  }
  return added;
}

}  // namespace tarnlink::win32dlg
