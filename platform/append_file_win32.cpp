/*
 * Opens and appends to a file on Windows for AppendFile. Open creates the file if needed, asks
 * only for append rights, lets others read and write it too, and keeps the handle as an integer.
 * Append writes a whole buffer in one WriteFile call. The destructor closes the handle.
 */
#include <windows.h>

#include <climits>

#include "platform/append_file.h"
#include "platform/win32_text.h"

namespace tarnlink {
namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? win32::Narrow(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  // Trailing line ends and full stops are dropped, so "Access is denied.\r\n" becomes "Access is
  // denied" and can follow "path: ".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  // If the system has no message for the code, the number is shown instead.
  return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

AppendFile::~AppendFile() {
  if (IsOpen()) CloseHandle(Handle(handle_));
}

std::string AppendFile::Open(const std::string& path) {
  const std::wstring wide = win32::Widen(path);
  // An empty wide name is refused here, before CreateFileW sees it.
  if (wide.empty()) return path + ": not a file name";
  // With FILE_APPEND_DATA alone every write goes to the end of the file as one piece.
  const HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Failures come back as text; the empty string returned at the end means success.
  if (file == INVALID_HANDLE_VALUE) return path + ": " + ErrorText(GetLastError());
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return {};
}

bool AppendFile::IsOpen() const { return Handle(handle_) != INVALID_HANDLE_VALUE; }

bool AppendFile::Append(std::string_view bytes) {
  // WriteFile takes a DWORD length, so a longer view is refused rather than cut short.
  if (!IsOpen() || bytes.size() > UINT_MAX) return false;
  DWORD written = 0;
  // A write that stores fewer bytes than given also counts as failure.
  return WriteFile(Handle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
         written == bytes.size();
}

}  // namespace tarnlink
