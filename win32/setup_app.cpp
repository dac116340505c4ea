#include "win32/setup_app.h"

#include <iostream>
#include <utility>

#include "settings/setup_settings.h"

namespace tarnlink::win32dlg {
namespace {

// How the dialog names itself in the lines it writes on standard error.
constexpr char kProgramName[] = "tarnlink";

}  // namespace

SetupSession::SetupSession(HINSTANCE instance, ProbeContext& probe, DeviceRoots portRoots,
                           std::string fallbackAddress)
    : window_(instance),
      behaviour_(window_, runner_, probe, std::move(portRoots), std::move(fallbackAddress)) {
  window_.Attach(behaviour_, runner_);
}

// The window has gone: a running erase or update stops at its next sector or block, Connect
// before its next try, and the rest are short. Only then may the behaviour, whose status line the
// work writes to, go.
SetupSession::~SetupSession() {
  behaviour_.StopForClosing();
  runner_.Stop();
}

std::exception_ptr SetupSession::Failure() const {
  if (const std::exception_ptr failure = behaviour_.Failure()) return failure;
  return window_.Failure();
}

INT_PTR RunSetupDialog(HINSTANCE instance, ProbeContext& probe, const DeviceRoots& portRoots,
                       const std::string& fallbackAddress) {
  SetupSession session(instance, probe, portRoots, fallbackAddress);
  session.Behaviour().LoadSettings(LoadSetupSettings(std::cerr, kProgramName));
  const INT_PTR result = session.RunModal();
  if (const std::exception_ptr failure = session.Failure()) std::rethrow_exception(failure);
  if (result == IDOK) {
    // A failed write changes nothing the operator sees: the next start shows the old values.
    if (std::string why; !StoreSetupSettings(session.Behaviour().Settings(), &why))
      std::cerr << kProgramName << ": settings not stored: " << why << '\n';
  }
  return result;
}

int RunWithLastResort(const std::function<int()>& body,
                      const std::function<void(const std::string&)>& report) {
  try {
    return body();
  } catch (const std::exception& e) {
    report(std::string(kProgramName) + ": stopped by an unexpected error: " + e.what());
  } catch (...) {
    report(std::string(kProgramName) + ": stopped by an unexpected error");
  }
  return 1;
}

}  // namespace tarnlink::win32dlg
