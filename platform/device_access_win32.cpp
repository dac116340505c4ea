#include <windows.h>

#include <string>

#include "platform/device_access.h"
#include "platform/win32_text.h"

namespace tarnlink {
namespace {

// The system's message for an error code, without its line end.
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD chars = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = chars != 0 && text != nullptr ? std::wstring(text, chars) : std::wstring();
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(code);
  return win32::Narrow(message);
}

}  // namespace

// Opened as the channel opens it (exclusively): a port that another program holds gives "Access
// is denied.", one that does not exist "The system cannot find the file specified.".
std::string SerialDeviceAccessError(const std::filesystem::path& device) {
  const HANDLE handle =
      CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return SystemMessage(GetLastError());
  // As the channel does: the driver may have raised DTR and RTS, which must not reset the probe.
  EscapeCommFunction(handle, CLRDTR);
  EscapeCommFunction(handle, CLRRTS);
  CloseHandle(handle);
  return {};
}

}  // namespace tarnlink
