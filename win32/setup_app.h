#pragma once
// tarnlink.exe's run: the dialog's behaviour on the Win32 window with its command runner, the
// settings read before and stored after OK, and a last resort for what breaks a command off.
#include <windows.h>

#include <exception>
#include <functional>
#include <string>

#include "dialog/setup_dialog.h"
#include "ops/probe_ops.h"
#include "platform/serial_devices.h"
#include "win32/setup_window.h"
#include "win32/window_runner.h"

namespace tarnlink::win32dlg {

// One run of the setup dialog: the window, the runner and the behaviour between them.
class SetupSession {
 public:
  // probe: what the commands work through; fallbackAddress: the loader address Connect turns to
  // after six failed network attempts.
  SetupSession(HINSTANCE instance, ProbeContext& probe, DeviceRoots portRoots, std::string fallbackAddress);
  // A command still running (the dialog ended some other way than by its buttons) is stopped and
  // waited for before the behaviour goes.
  ~SetupSession();
  SetupSession(const SetupSession&) = delete;
  SetupSession& operator=(const SetupSession&) = delete;

  SetupWindow& Window() { return window_; }
  dialog::SetupDialog& Behaviour() { return behaviour_; }
  // Runs the dialog modally: IDOK, IDCANCEL, or IDABORT when something broke off.
  INT_PTR RunModal() { return window_.RunModal(); }
  // What broke the dialog off: a command's exception, or one that escaped an event.
  std::exception_ptr Failure() const;

 private:
  SetupWindow window_;
  WindowCommandRunner runner_;
  dialog::SetupDialog behaviour_;
};

// Reads the seven settings, runs the dialog, stores them after OK only (a failed store is said on
// standard error); a command's exception is thrown on from here. Returns the dialog's result.
INT_PTR RunSetupDialog(HINSTANCE instance, ProbeContext& probe, const DeviceRoots& portRoots,
                       const std::string& fallbackAddress);

// Runs body; an exception that escapes it is reported through report (the text names it) and
// gives exit status 1.
int RunWithLastResort(const std::function<int()>& body,
                      const std::function<void(const std::string&)>& report);

}  // namespace tarnlink::win32dlg
