// tarnlink.exe: the TARNIX setup and update dialog as a native Windows program.
#include <windows.h>

#include "win32/setup_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
  tarnlink::win32dlg::SetupWindow window(instance);
  window.RunModal();
  return 0;
}
