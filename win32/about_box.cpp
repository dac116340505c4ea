#include "win32/about_box.h"

#include "platform/win32_text.h"
#include "resources/strings.h"
#include "win32/resource.h"

namespace tarnlink::win32dlg {
namespace {

// Over its owner's middle, as the system menu that opened it is there.
void CentreOver(HWND window, HWND owner) {
  RECT self{};
  RECT over{};
  if (!owner || !GetWindowRect(window, &self) || !GetWindowRect(owner, &over)) return;
  const int width = self.right - self.left;
  const int height = self.bottom - self.top;
  SetWindowPos(window, nullptr, over.left + (over.right - over.left - width) / 2,
               over.top + (over.bottom - over.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK AboutProcedure(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      // The template holds "???" in the product line; the box's data exchange puts the product there.
      SetDlgItemTextW(window, IDC_PRODUCT, win32::Widen(kProductName).c_str());
      CentreOver(window, GetWindow(window, GW_OWNER));
      return TRUE;
    case WM_COMMAND:
      // No buttons: Enter arrives as IDOK, Escape and the close box as IDCANCEL.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void RunAboutBox(HINSTANCE instance, HWND owner) {
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, AboutProcedure, 0);
}

}  // namespace tarnlink::win32dlg
