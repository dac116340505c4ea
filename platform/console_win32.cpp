#include <windows.h>
// shellapi.h after windows.h: CommandLineToArgvW
#include <shellapi.h>

#include "platform/console.h"
#include "platform/win32_text.h"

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

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr)
    return argc < 1 ? std::vector<std::string>() : std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace tarnlink
