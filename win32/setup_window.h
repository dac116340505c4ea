#pragma once
// The setup dialog on Windows: template 102 run modally by the system's own dialog manager. The
// window draws what the dialog's behaviour (dialog::SetupDialog) asks of its view and routes the
// operator's events to it; the commands' results reach it through the command runner's wake-up.
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

#include "dialog/setup_dialog.h"
#include "dialog/setup_view.h"
#include "win32/window_runner.h"

namespace tarnlink::win32dlg {

class SetupWindow : public dialog::SetupView {
 public:
  explicit SetupWindow(HINSTANCE instance);
  SetupWindow(const SetupWindow&) = delete;
  SetupWindow& operator=(const SetupWindow&) = delete;

  // The behaviour the events go to and the runner that wakes the window; both outlive the run.
  void Attach(dialog::SetupDialog& behaviour, WindowCommandRunner& runner);

  // Shows the dialog and returns IDOK or IDCANCEL once it has ended (-1 when it could not open,
  // IDABORT when an exception broke off an event: Failure() holds it).
  INT_PTR RunModal();
  // The dialog's window while it runs, else nullptr.
  HWND Window() const { return window_; }
  // The exception that escaped an event's handling and ended the dialog; null when none did.
  std::exception_ptr Failure() const { return failure_; }

  // The view (texts UTF-8). Once the window has gone, nothing is drawn and nobody can be asked:
  // a question is answered Yes, so that a command still running stops.
  std::string Text(dialog::Control control) const override;
  // Painted at once: a status text shows even while the window's thread has more to do.
  void SetText(dialog::Control control, std::string_view text) override;
  void LimitTyping(dialog::Control edit, int maxChars) override;
  int Selection(dialog::Control list) const override;
  void Select(dialog::Control list, int index) override;
  int ItemCount(dialog::Control list) const override;
  void SetItemText(dialog::Control list, int index, std::string_view text) override;
  bool IsEnabled(dialog::Control control) const override;
  void Enable(dialog::Control control, bool enabled) override;
  void Focus(dialog::Control control) override;
  void ShowMessage(std::string_view caption, std::string_view text, dialog::BoxIcon icon) override;
  bool AskYesNo(std::string_view caption, std::string_view text, dialog::BoxIcon icon,
                dialog::DefaultAnswer defaultAnswer) override;
  void SetBusy(bool busy) override;
  // The bar has no text of its own on Windows: the label is not shown, the value is. A maximum of
  // 0 gives a moving bar for work that has no count.
  void ShowProgress(int value, int maximum, std::string_view label) override;
  void HideProgress() override;
  void InputClosed(bool closed) override;
  void Close(bool accepted) override;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Runs an event's handling; an exception that escapes it ends the dialog (it must not unwind
  // through the system's frames).
  template <typename Event>
  void Guarded(Event&& event);
  BOOL OnInitDialog();
  void OnCommand(int controlId, int notification);
  bool OnSysCommand(WPARAM command);
  HWND Item(dialog::Control control) const;
  // The focus onto the status line, where Enter presses nothing and Escape is still Cancel.
  void ParkFocus();

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  dialog::SetupDialog* behaviour_ = nullptr;
  WindowCommandRunner* runner_ = nullptr;
  bool busy_ = false;
  bool focusSet_ = false;  // the behaviour chose the focus while the window opened
  HWND focusBefore_ = nullptr;
  std::exception_ptr failure_;
};

// Centres a top-level window in the work area of the screen it is on.
void CentreOnScreen(HWND window);

}  // namespace tarnlink::win32dlg
