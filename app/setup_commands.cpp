// The commands behind the dialog's buttons. Each runs to completion on the one thread with the
// busy cursor shown; the operations (ops/) do the work and say what happened, and the commands
// present it: fields, buttons, status texts and message boxes.
#include <string>

#include "app/message_boxes.h"
#include "app/setup_dlg.h"
#include "ops/operator_texts.h"
#include "ops/version_text.h"
#include "resources/strings.h"
#include "ui_setup_dlg.h"

namespace tarnlink {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// What the dialog knows of the probe, handed to an operation: the loader leaves the serial
// number as it was when it gives no identity.
ProbeIdentity CSetupDlg::Known() const {
  return {m_loaderVersion, m_loadedVersion, m_serialNumber.toLatin1().toStdString()};
}

// An operation's view of the probe into the fields, the MAC text rebuilt from whatever serial
// number that left.
void CSetupDlg::Learn(const ProbeIdentity& identity) {
  m_loaderVersion = identity.loaderVersion;
  m_loadedVersion = identity.loadedVersion;
  m_serialNumber = QString::fromLatin1(identity.serialNumber.data(), static_cast<qsizetype>(identity.serialNumber.size()));
  m_macAddress = QString::fromLatin1(identity.MacAddress().c_str());
}

void CSetupDlg::EnableUpdateIfNewer() { m_ui->updateButton->setEnabled(m_newestVersion != m_loadedVersion); }

void CSetupDlg::OnConnect() {
  if (!UpdateData(true)) return;
  WaitCursorOn();
  ConnectRequest request;
  request.portIndex = m_portIndex;
  request.speedIndex = m_speedIndex;
  request.address = m_tarnIp.toStdString();
  request.fallbackAddress = m_fallbackAddress.toStdString();
  const ConnectResult result = OpConnect(m_probe, m_statusLine, request, Known());
  Learn(result.identity);
  if (result.identified) {
    m_loaderVersionText = Text(result.loaderVersionText);
    m_loadedVersionText = Text(result.loadedVersionText);
  }
  WaitCursorOff();
  UpdateData(false);
  if (result.Passed()) {
    SetStatus(result.statusText);
    m_ui->connectButton->setEnabled(true);
    m_ui->currentButton->setEnabled(true);
    m_ui->eraseButton->setEnabled(true);
    m_ui->transmitButton->setEnabled(true);
    EnableUpdateIfNewer();
    return;
  }
  ShowMessage(tr(result.messageText.c_str()));
  SetStatus(result.statusText);
}

void CSetupDlg::OnCurrent() {
  WaitCursorOn();
  const IdentifyResult result = OpReadVersions(m_probe, m_statusLine, Known());
  Learn(result.identity);
  if (result.Passed()) {
    m_loaderVersionText = Text(result.loaderVersionText);
    m_loadedVersionText = Text(result.loadedVersionText);
  }
  WaitCursorOff();
  UpdateData(false);
  if (result.Passed()) {
    SetStatus(result.statusText);
    EnableUpdateIfNewer();
    return;
  }
  ShowMessage(tr(result.messageText.c_str()));
  SetStatus(result.statusText);
}

// Both ways of leaving hand the probe over to its firmware, also when no channel is open (the
// request then fails without a word).
void CSetupDlg::StartFirmwareAndClose() {
  WaitCursorOn();
  OpStartFirmware(m_probe, m_statusLine);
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
  if (!m_messageBoxes.AskYesNo(this, kAppTitle, tr(kEraseQuestionText), QMessageBox::Warning)) return;
  WaitCursorOn();
  const EraseResult result = OpEraseFlash(m_probe, m_statusLine);
  if (result.Passed()) {
    UpdateData(false);
    SetStatus(result.statusText);
    m_ui->updateButton->setEnabled(true);
  } else {
    SetStatus(result.statusText);
  }
  // Whatever the outcome, the probe no longer holds a firmware the dialog can vouch for.
  m_loadedVersion = 0;
  m_loadedVersionText = Text(VersionText(0));
  UpdateData(false);
  WaitCursorOff();
}

void CSetupDlg::OnUpdate() {
  WaitCursorOn();
  UpdateRequest request;
  request.version = m_newestVersion;
  request.program = m_newestVersion != m_loadedVersion;
  const UpdateResult result = OpUpdate(m_probe, m_statusLine, request, Known());
  if (!result.messageText.empty()) ShowMessage(tr(result.messageText.c_str()));
  // A failed programming leaves the fields as they were; identifying again refreshes them.
  if (result.failedStage != UpdateStage::kProgram) Learn(result.identity);
  SetStatus(result.statusText);
  if (result.Passed()) EnableUpdateIfNewer();
  m_loadedVersion = result.identity.loadedVersion;
  m_loadedVersionText = Text(result.loadedVersionText);
  UpdateData(false);
  WaitCursorOff();
}

void CSetupDlg::OnTransmit() {
  if (!UpdateData(true)) return;
  WaitCursorOn();
  const SetupValues values{m_tarnIp.toStdString(), m_subnet.toStdString(), m_gateway.toStdString(),
                           m_hostIp.toStdString(), m_configFile.toStdString()};
  const WriteSetupResult result = OpWriteSetup(m_probe, m_statusLine, values);
  WaitCursorOff();
  SetStatus(result.statusText);
  if (result.Passed()) return;
  m_messageBoxes.Show(this, tr(kTransferFailedCaption), tr(result.messageText.c_str()), QMessageBox::Warning);
}

}  // namespace tarnlink
