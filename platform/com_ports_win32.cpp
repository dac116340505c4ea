#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/com_ports.h"

namespace tarnlink {
namespace {

// The COM number of a name "COMn" in any letter case; 0 for other names.
unsigned ComNumberOf(std::wstring_view name) {
  if (name.size() < 4 || name.size() > 7) return 0;
  for (size_t i = 0; i < 3; ++i) {
    if ((name[i] | 0x20) != L"com"[i]) return 0;
  }
  unsigned number = 0;
  for (wchar_t c : name.substr(3)) {
    if (c < L'0' || c > L'9') return 0;
    number = number * 10 + static_cast<unsigned>(c - L'0');
  }
  return number;
}

// The serial drivers announce their ports in the values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM
// (value data "COM3" and so on).
void AddAnnouncedPorts(std::vector<unsigned>& numbers) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t valueName[256];
    DWORD nameChars = 256;
    wchar_t data[64] = {};
    DWORD dataBytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc = RegEnumValueW(key, index, valueName, &nameChars, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data), &dataBytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    if (const unsigned number = ComNumberOf(data)) numbers.push_back(number);
  }
  RegCloseKey(key);
}

// Every COMn name that the object manager knows. This finds ports whose driver does not fill
// SERIALCOMM (some USB adapters, virtual ports).
void AddDosDevicePorts(std::vector<unsigned>& numbers) {
  std::wstring buffer(64 * 1024, L'\0');
  DWORD chars;
  while ((chars = QueryDosDeviceW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) == 0) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 16 * 1024 * 1024) return;
    buffer.resize(buffer.size() * 2);
  }
  for (size_t pos = 0; pos < chars && buffer[pos] != L'\0';) {
    const std::wstring_view name(buffer.data() + pos);
    if (const unsigned number = ComNumberOf(name)) numbers.push_back(number);
    pos += name.size() + 1;
  }
}

}  // namespace

std::vector<std::string> PresentComPorts() {
  std::vector<unsigned> numbers;
  AddAnnouncedPorts(numbers);
  AddDosDevicePorts(numbers);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::string> names;
  for (const unsigned number : numbers) names.push_back("COM" + std::to_string(number));
  return names;
}

}  // namespace tarnlink
