#pragma once
// The About box (template 100), opened from the setup dialog's system menu.
#include <windows.h>

namespace tarnlink::win32dlg {

// Runs the About box modally over its owner until it is closed (close box, Escape or Enter).
void RunAboutBox(HINSTANCE instance, HWND owner);

}  // namespace tarnlink::win32dlg
