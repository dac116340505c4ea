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

QString Text(const std::string& text) { return QString::fromStdString(text); }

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

  const SetupSettings stored = LoadSetupSettings(std::cerr, kProgramName);
  dialog.m_speedIndex = stored.speedIndex;
  dialog.m_portIndex = stored.portIndex;
  dialog.m_tarnIp = Text(stored.tarnIp);
  dialog.m_subnet = Text(stored.subnet);
  dialog.m_gateway = Text(stored.gateway);
  dialog.m_hostIp = Text(stored.hostIp);
  dialog.m_configFile = Text(stored.configFile);

  const int result = dialog.exec();
  if (const std::exception_ptr failure = dialog.Failure()) std::rethrow_exception(failure);
  if (result == QDialog::Accepted) {
    SetupSettings settings;
    settings.speedIndex = dialog.m_speedIndex;
    settings.portIndex = dialog.m_portIndex;
    settings.tarnIp = dialog.m_tarnIp.toStdString();
    settings.subnet = dialog.m_subnet.toStdString();
    settings.gateway = dialog.m_gateway.toStdString();
    settings.hostIp = dialog.m_hostIp.toStdString();
    settings.configFile = dialog.m_configFile.toStdString();
    // A failed write changes nothing the operator sees: the next start shows the old values.
    if (std::string why; !StoreSetupSettings(settings, &why))
      std::cerr << kProgramName << ": settings not stored: " << why << '\n';
  }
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
