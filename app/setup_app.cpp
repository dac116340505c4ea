#include "app/setup_app.h"

#include <exception>
#include <iostream>

#include "app/message_boxes.h"
#include "app/setup_dlg.h"
#include "firmware/fw_files.h"
#include "platform/user_data_dir.h"
#include "resources/strings.h"
#include "settings/setup_settings.h"

namespace tarnlink {
namespace {

// How the dialog names itself in the lines it writes on standard error.
constexpr char kProgramName[] = "tarnlink";

}  // namespace

CSetupApp::CSetupApp(int& argc, char** argv)
    : QApplication(argc, argv), m_probe(FwToolDirectory(), UserFirmwareDirectory()) {
  setOrganizationName(kSettingsOrganisation);
  setApplicationName(kAppTitle);
}

bool CSetupApp::InitInstance() {
  QtMessageBoxes messageBoxes;
  RunSetupDialog(m_probe.Context(), DeviceRoots{}, messageBoxes, kFallbackLoaderAddress);
  return false;
}

int RunSetupDialog(ProbeContext& probe, const DeviceRoots& portRoots, MessageBoxes& messageBoxes,
                   const QString& fallbackAddress) {
  // Qt draws the controls in the platform's look by itself, and the settings name their store
  // ("Korvane", "Tarnlink") each time they are read or written: the dialog comes first.
  CSetupDlg dialog(probe, portRoots, messageBoxes, fallbackAddress);

  dialog.Core().LoadSettings(LoadSetupSettings(std::cerr, kProgramName));

  const int result = dialog.exec();
  if (const std::exception_ptr failure = dialog.Failure()) std::rethrow_exception(failure);
  // A failed write changes nothing the operator sees: the next start shows the old values.
  if (std::string why; result == QDialog::Accepted && !StoreSetupSettings(dialog.Core().Settings(), &why))
    std::cerr << kProgramName << ": settings not stored: " << why << '\n';
  return result;
}

int RunWithLastResort(const std::function<int()>& body, std::ostream& err) {
  try {
    return body();
  } catch (const std::exception& e) {
    err << kProgramName << ": stopped by an unexpected error: " << e.what() << '\n';
  } catch (...) {
    err << kProgramName << ": stopped by an unexpected error\n";
  }
  err.flush();
  return 1;
}

}  // namespace tarnlink
