#pragma once
// The setup dialog on Windows: template 102 run modally by the system's own dialog manager. The
// window procedure only routes; what a command may change while the dialog runs is the small set
// of view operations below (texts, enabled controls, message boxes, the busy cursor, the progress
// bar, closing), so that the dialog's behaviour can drive this window and the Qt one alike.
#include <windows.h>

#include <string_view>

namespace tarnlink::win32dlg {

class SetupWindow {
 public:
  explicit SetupWindow(HINSTANCE instance);
  SetupWindow(const SetupWindow&) = delete;
  SetupWindow& operator=(const SetupWindow&) = delete;

  // Shows the dialog and returns IDOK or IDCANCEL once it has ended (-1 when it could not open).
  INT_PTR RunModal();
  // The dialog's window while it runs, else nullptr.
  HWND Window() const { return window_; }

  // The view. Texts are UTF-8.
  // A control's text, painted at once: a command that blocks the thread still shows its progress.
  void SetText(int controlId, std::string_view text);
  void Enable(int controlId, bool enabled);
  // A message box owned by the dialog; an empty caption is the application's title. Returns the
  // button pressed (IDOK, IDYES, ...).
  int Message(std::string_view text, UINT type, std::string_view caption = {});
  // The busy cursor over the dialog while a command runs.
  void SetBusy(bool busy);
  // The bar under the status line: value of maximum, or, with a maximum of 0, a moving bar for
  // work that has no count. Hidden again when the command ends.
  void ShowProgress(int value, int maximum);
  void HideProgress();
  // Ends the dialog; RunModal returns result.
  void Close(INT_PTR result);

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnCommand(int controlId);
  bool OnSysCommand(WPARAM command);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  bool busy_ = false;
};

// Centres a top-level window in the work area of the screen it is on.
void CentreOnScreen(HWND window);

}  // namespace tarnlink::win32dlg
