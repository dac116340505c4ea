#include "app/setup_app.h"

#include "app/message_boxes.h"
#include "app/settings.h"
#include "app/setup_dlg.h"
#include "firmware/fw_files.h"
#include "resources/strings.h"

namespace tarnlink {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CSetupApp::CSetupApp(int& argc, char** argv) : QApplication(argc, argv), m_probe(FwToolDirectory()) {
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

  const SetupSettings stored = LoadSetupSettings();
  dialog.m_speedIndex = stored.speedIndex;
  dialog.m_portIndex = stored.portIndex;
  dialog.m_tarnIp = Text(stored.tarnIp);
  dialog.m_subnet = Text(stored.subnet);
  dialog.m_gateway = Text(stored.gateway);
  dialog.m_hostIp = Text(stored.hostIp);
  dialog.m_configFile = Text(stored.configFile);

  const int result = dialog.exec();
  if (result == QDialog::Accepted) {
    SetupSettings settings;
    settings.speedIndex = dialog.m_speedIndex;
    settings.portIndex = dialog.m_portIndex;
    settings.tarnIp = dialog.m_tarnIp.toStdString();
    settings.subnet = dialog.m_subnet.toStdString();
    settings.gateway = dialog.m_gateway.toStdString();
    settings.hostIp = dialog.m_hostIp.toStdString();
    settings.configFile = dialog.m_configFile.toStdString();
    StoreSetupSettings(settings);
  }
  return result;
}

}  // namespace tarnlink
