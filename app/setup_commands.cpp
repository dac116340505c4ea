// The commands behind the dialog's buttons. Each runs to completion on the one thread with the
// busy cursor shown; results reach the operator as fixed status texts and message boxes.
#include <string>

#include "app/message_boxes.h"
#include "app/setup_dlg.h"
#include "app/version_text.h"
#include "firmware/fw_files.h"
#include "firmware/program.h"
#include "link/link.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "loader/setup_record.h"
#include "resources/strings.h"
#include "ui_setup_dlg.h"

namespace tarnlink {
namespace {

constexpr int kNetworkPort = 0;

QString Text(uint16_t version) { return QString::fromStdString(VersionText(version)); }

}  // namespace

// LdrIdentify into the fields, then the MAC text from whatever serial number that left.
int CSetupDlg::Identify() {
  std::string serialNumber = m_serialNumber.toLatin1().toStdString();
  const int r = LdrIdentify(m_loaderVersion, m_loadedVersion, serialNumber);
  m_serialNumber = QString::fromLatin1(serialNumber.data(), static_cast<qsizetype>(serialNumber.size()));
  m_macAddress = QString::fromLatin1(MacAddressText(serialNumber).c_str());
  return r;
}

void CSetupDlg::EnableUpdateIfNewer() { m_ui->updateButton->setEnabled(m_newestVersion != m_loadedVersion); }

void CSetupDlg::OnConnect() {
  if (!UpdateData(true)) return;
  WaitCursorOn();
  SetStatus("Connecting to TARN Loader ...");
  QString address = m_tarnIp;
  int r = kNoAnswer;
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    // The link refuses a port index that names no Port entry, and a COM port without a valid
    // Speed selection, before its speed table is read; the network carries no speed.
    r = LinkOpenChannel(m_portIndex, m_speedIndex, address.toStdString());
    if (r == 0) {
      r = Identify();
      if (r == 0) {
        m_loaderVersionText = Text(m_loaderVersion);
        m_loadedVersionText = Text(m_loadedVersion);
        break;  // the channel stays open
      }
    }
    LinkClose();
    // After six attempts at the configured address, the loader's own fixed address is tried.
    if (attempt == kAttemptsAtConfiguredAddress - 1 && m_portIndex == kNetworkPort) address = m_fallbackAddress;
  }
  WaitCursorOff();
  UpdateData(false);
  if (r == 0 && m_loaderVersion != 0) {
    SetStatus("Connecting to TARN Loader passed!");
    m_ui->connectButton->setEnabled(true);
    m_ui->currentButton->setEnabled(true);
    m_ui->eraseButton->setEnabled(true);
    m_ui->transmitButton->setEnabled(true);
    EnableUpdateIfNewer();
    return;
  }
  LinkClose();
  ShowMessage(r != 0 ? tr("Cannot connect to TARN loader!") : tr("There is no TARNIX connected!"));
  SetStatus("Connecting to TARN loader failed!");
}

void CSetupDlg::OnCurrent() {
  WaitCursorOn();
  SetStatus("Reading current versions, please wait.");
  const int r = Identify();
  if (r == 0) {
    m_loaderVersionText = Text(m_loaderVersion);
    m_loadedVersionText = Text(m_loadedVersion);
  }
  WaitCursorOff();
  UpdateData(false);
  if (r == 0) {
    SetStatus("Reading current versions passed!");
    EnableUpdateIfNewer();
    return;
  }
  ShowMessage(tr("Communication with TARN failed!"));
  SetStatus("Reading current versions failed!");
}

// Both ways of leaving hand the probe over to its firmware, also when no channel is open (the
// request then fails without a word).
void CSetupDlg::StartFirmwareAndClose() {
  WaitCursorOn();
  SetStatus("Starting firmware please wait....");
  LdrStartFirmware();
  LinkClose();
  WaitCursorOff();
}

void CSetupDlg::OnOK() {
  StartFirmwareAndClose();
  if (UpdateData(true)) QDialog::accept();
}

void CSetupDlg::OnCancel() {
  StartFirmwareAndClose();
  QDialog::reject();
}

void CSetupDlg::OnErase() {
  if (!m_messageBoxes.AskYesNo(this, kAppTitle, tr("Erase/Check Flash?"), QMessageBox::Warning)) return;
  WaitCursorOn();
  SetStatus("Erasing Flash ...");
  uint16_t crc = 0;
  const int r = LdrEraseFlash(m_statusLine, crc);
  if (r == 0) {
    UpdateData(false);
    m_statusLine.SetText(tr("Erasing Flash passed! (CRC=%1)").arg(unsigned{crc}).toStdString());
    m_ui->updateButton->setEnabled(true);
  } else if (r == kIllegalData) {
    SetStatus("Illegal data in boot/loader sectors detected!");
  } else {
    SetStatus("Erasing Flash failed!");
  }
  // Whatever the outcome, the probe no longer holds a firmware the dialog can vouch for.
  m_loadedVersion = 0;
  m_loadedVersionText = Text(0);
  UpdateData(false);
  WaitCursorOff();
}

void CSetupDlg::OnUpdate() {
  WaitCursorOn();
  int r = 0;
  if (m_newestVersion != m_loadedVersion) {
    r = FwProgramFile(DefaultLoader(), m_firmwareDirectory, m_newestVersion, m_statusLine);
    if (r != 0) ShowMessage(tr("Firmware update failed!"));
  }
  if (r == 0) r = Identify();
  if (r == 0) {
    SetStatus("Updating firmware passed!");
    EnableUpdateIfNewer();
  } else {
    SetStatus("Updating firmware failed!");
    m_loadedVersion = 0;
  }
  m_loadedVersionText = Text(m_loadedVersion);
  UpdateData(false);
  WaitCursorOff();
}

void CSetupDlg::OnTransmit() {
  if (!UpdateData(true)) return;
  WaitCursorOn();
  SetStatus("Writing setup data ....");
  const int r = LdrWriteSetup(m_tarnIp.toStdString(), m_subnet.toStdString(), m_gateway.toStdString(),
                              m_hostIp.toStdString(), m_configFile.toStdString());
  WaitCursorOff();
  if (r == 0) {
    SetStatus("Writing setup data passed");
    return;
  }
  SetStatus("Writing setup data failed!");
  m_messageBoxes.Show(this, tr("Error"), tr("Transfer failed!"), QMessageBox::Warning);
}

}  // namespace tarnlink
