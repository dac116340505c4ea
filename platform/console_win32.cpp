#include <windows.h>

#include "platform/console.h"

namespace tarnlink {

// Only a console takes the carriage return that redraws a bar; a pipe (also a Cygwin or MSYS
// terminal, which is a pipe to Windows) gets plain lines.
bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::tm LocalTime(std::time_t moment) {
  std::tm local{};
  if (localtime_s(&local, &moment) != 0) return std::tm{};
  return local;
}

}  // namespace tarnlink
