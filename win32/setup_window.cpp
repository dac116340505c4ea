#include "win32/setup_window.h"

#include <commctrl.h>

#include <string>

#include "platform/win32_text.h"
#include "win32/about_box.h"
#include "win32/dialog_init.h"
#include "win32/resource.h"

namespace tarnlink::win32dlg {
namespace {

std::wstring LoadText(HINSTANCE instance, UINT id) {
  const wchar_t* text = nullptr;
  // A length of 0 asks for a pointer into the resource itself, which holds no terminating NUL.
  const int length = LoadStringW(instance, id, reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 ? std::wstring(text, length) : std::wstring();
}

HICON LoadIconSized(HINSTANCE instance, int widthMetric, int heightMetric) {
  // Shared: the system keeps the icon for the process and frees it at the end.
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                       LR_SHARED));
}

}  // namespace

void CentreOnScreen(HWND window) {
  RECT self{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowRect(window, &self) ||
      !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
    return;
  const RECT& area = monitor.rcWork;
  const int width = self.right - self.left;
  const int height = self.bottom - self.top;
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SetupWindow::SetupWindow(HINSTANCE instance) : instance_(instance) {}

INT_PTR SetupWindow::RunModal() {
  // The progress bar's class; the manifest's common controls 6 give every control the system's look.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
  return DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_SETUP), nullptr, Procedure,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK SetupWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    reinterpret_cast<SetupWindow*>(lParam)->window_ = window;
  }
  auto* self = reinterpret_cast<SetupWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;  // the few messages before WM_INITDIALOG
  const INT_PTR handled = self->Handle(message, wParam, lParam);
  if (message == WM_NCDESTROY) self->window_ = nullptr;
  return handled;
}

INT_PTR SetupWindow::Handle(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;  // the focus goes to the first tab stop, Connect
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return TRUE;
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam) ? TRUE : FALSE;
    case WM_SETCURSOR:
      if (!busy_) return FALSE;
      SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(icon_);
    default:
      return FALSE;
  }
}

void SetupWindow::OnInitDialog() {
  // The Port and Speed lists, from the template's initialisation data.
  ApplyDialogInit(window_, instance_, IDD_SETUP);

  // About, at the end of the system menu behind a separator; without its text, no entry.
  if (HMENU menu = GetSystemMenu(window_, FALSE)) {
    const std::wstring about = LoadText(instance_, IDS_ABOUTBOX);
    if (!about.empty()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }

  icon_ = LoadIconSized(instance_, SM_CXICON, SM_CYICON);
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(LoadIconSized(instance_, SM_CXSMICON, SM_CYSMICON)));

  CentreOnScreen(window_);
}

void SetupWindow::OnCommand(int controlId) {
  // Enter (OK is the default button) runs IDOK; Escape and the close box run IDCANCEL.
  if (controlId == IDOK || controlId == IDCANCEL) Close(controlId);
}

bool SetupWindow::OnSysCommand(WPARAM command) {
  // The system uses the low four bits of a system command itself.
  if ((command & 0xFFF0) != IDM_ABOUTBOX) return false;
  RunAboutBox(instance_, window_);
  return true;
}

void SetupWindow::SetText(int controlId, std::string_view text) {
  HWND control = GetDlgItem(window_, controlId);
  SetWindowTextW(control, win32::Widen(text).c_str());
  UpdateWindow(control);
}

void SetupWindow::Enable(int controlId, bool enabled) {
  EnableWindow(GetDlgItem(window_, controlId), enabled);
}

int SetupWindow::Message(std::string_view text, UINT type, std::string_view caption) {
  const std::wstring title = caption.empty() ? LoadText(instance_, IDS_APP_TITLE) : win32::Widen(caption);
  return MessageBoxW(window_, win32::Widen(text).c_str(), title.c_str(), type);
}

void SetupWindow::SetBusy(bool busy) {
  busy_ = busy;
  // Shown at once; when the command ends, the next mouse move gives back the cursor of whatever
  // lies under it.
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void SetupWindow::ShowProgress(int value, int maximum) {
  HWND bar = GetDlgItem(window_, IDC_PROGRESS);
  const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
  if (maximum <= 0) {
    SetWindowLongPtrW(bar, GWL_STYLE, style | PBS_MARQUEE);
    SendMessageW(bar, PBM_SETMARQUEE, TRUE, 0);
  } else {
    SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongPtrW(bar, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
    SendMessageW(bar, PBM_SETRANGE32, 0, maximum);
    SendMessageW(bar, PBM_SETPOS, value, 0);
  }
  ShowWindow(bar, SW_SHOWNA);
  UpdateWindow(bar);
}

void SetupWindow::HideProgress() {
  HWND bar = GetDlgItem(window_, IDC_PROGRESS);
  ShowWindow(bar, SW_HIDE);
  SendMessageW(bar, PBM_SETPOS, 0, 0);
}

void SetupWindow::Close(INT_PTR result) { EndDialog(window_, result); }

}  // namespace tarnlink::win32dlg
