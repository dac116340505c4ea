// The commands behind the dialog's buttons. Each starts its work on the worker thread with the
// busy cursor shown and the controls disabled; the operations (ops/) do the work and say what
// happened, and the command's finishing step presents it on the dialog's thread: fields,
// buttons, status texts and message boxes, in the order the operator has always seen them.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <string>

#include "app/message_boxes.h"
#include "app/setup_dlg.h"
#include "loader/status_line.h"
#include "ops/operator_texts.h"
#include "ops/version_text.h"
#include "resources/strings.h"
#include "ui_setup_dlg.h"

namespace tarnlink {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

constexpr int kBarSteps = 1000;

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
  m_serialNumber =
      QString::fromLatin1(identity.serialNumber.data(), static_cast<qsizetype>(identity.serialNumber.size()));
  m_macAddress = QString::fromLatin1(identity.MacAddress().c_str());
}

void CSetupDlg::PresentIdentity(const ProbeIdentity& identity, bool versionsRead,
                                const std::string& loaderText, const std::string& loadedText) {
  Learn(identity);
  if (versionsRead) {
    m_loaderVersionText = Text(loaderText);
    m_loadedVersionText = Text(loadedText);
  }
  UpdateData(false);
}

void CSetupDlg::EnableUpdateIfNewer() {
  m_ui->updateButton->setEnabled(
      NeedsProgramming({.fileVersion = m_newestVersion, .loadedVersion = m_loadedVersion}));
}

// While a command runs, nothing the operator clicks or types can reach the dialog's fields or
// start a second command; Cancel stays for the commands that can be stopped.
void CSetupDlg::DisableControls(bool keepCancel) {
  m_enabledBefore.clear();
  m_focusBefore = QApplication::focusWidget();
  const auto remember = [this](QWidget* widget) {
    m_enabledBefore.emplace_back(widget, widget->isEnabled());
    widget->setEnabled(false);
  };
  // Cancel takes no focus meanwhile: as the only enabled button it would otherwise get the focus
  // of the disabled ones and become the default, and Enter would ask to stop the command.
  m_ui->cancelButton->setFocusPolicy(Qt::NoFocus);
  m_ui->cancelButton->setAutoDefault(false);
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (keepCancel && button == m_ui->cancelButton) continue;
    remember(button);
  }
  for (QComboBox* list : findChildren<QComboBox*>()) remember(list);
  for (QLineEdit* edit : findChildren<QLineEdit*>()) remember(edit);
}

void CSetupDlg::RestoreControls() {
  for (auto& [widget, enabled] : m_enabledBefore) {
    if (widget) widget->setEnabled(enabled);
  }
  m_enabledBefore.clear();
  m_ui->cancelButton->setFocusPolicy(Qt::StrongFocus);
  m_ui->cancelButton->setAutoDefault(true);
  if (m_focusBefore && m_focusBefore->isEnabled()) m_focusBefore->setFocus();
  m_ui->progressBar->hide();
  m_ui->progressBar->reset();
}

void CSetupDlg::StartCommand(Command command, std::function<void()> work, std::function<void()> finish) {
  m_command = command;
  m_statusLine.ClearStop();
  WaitCursorOn();
  DisableControls(command == Command::kConnect || command == Command::kErase || command == Command::kUpdate);
  m_worker.Run(
      std::move(work), [this, finish = std::move(finish)]() mutable { CommandDone(std::move(finish)); },
      [this](std::exception_ptr failure) { CommandFailed(std::move(failure)); });
}

// The work broke off with an exception: nothing of it can be presented, so the dialog ends and
// the application passes the exception on to its last resort.
void CSetupDlg::CommandFailed(std::exception_ptr failure) {
  m_failure = std::move(failure);
  m_finishAfterQuestion = nullptr;
  EndCommand([this] { QDialog::done(QDialog::Rejected); });
}

void CSetupDlg::CommandDone(std::function<void()> finish) {
  // The operator is still reading the stop question: the result waits until it is answered.
  if (m_askingStop) {
    m_finishAfterQuestion = std::move(finish);
    return;
  }
  EndCommand(finish);
}

void CSetupDlg::EndCommand(const std::function<void()>& present) {
  RestoreControls();
  // The busy cursor ends here and nowhere else: before the result is presented, but after it for
  // Update, whose message box is still part of its work.
  const bool busyOverResult = m_command == Command::kUpdate;
  if (!busyOverResult) WaitCursorOff();
  present();
  if (busyOverResult) WaitCursorOff();
  m_command = Command::kNone;
  emit commandFinished();
}

// Connect stops at once, before the next try of its running attempt. Erase and Update leave the probe without
// firmware when stopped, so the operator is asked first; the stop then takes effect between two sectors or
// blocks. Current, Transmit and the start command are short and simply finish.
void CSetupDlg::OnStopRequest() {
  if (m_command == Command::kConnect) {
    m_statusLine.RequestStop();
    return;
  }
  if ((m_command != Command::kErase && m_command != Command::kUpdate) || m_askingStop) return;
  m_askingStop = true;
  QApplication::setOverrideCursor(Qt::ArrowCursor);  // the question itself is not busy
  const bool stop = m_messageBoxes.AskYesNo(this, kAppTitle, tr(kStopQuestionText), QMessageBox::Question);
  QApplication::restoreOverrideCursor();
  m_askingStop = false;
  if (m_finishAfterQuestion) {
    CommandDone(std::exchange(m_finishAfterQuestion, nullptr));  // ended meanwhile: nothing to stop
    return;
  }
  if (stop) m_statusLine.RequestStop();
}

void CSetupDlg::OnProgress(int phase, quint64 done, quint64 total) {
  QProgressBar* bar = m_ui->progressBar;
  bar->setFormat(QStringLiteral("%p%"));
  bar->show();
  // The boot and loader sectors are checked after the last sector's erase; that check has no
  // count of its own, so the bar shows it as busy.
  if (static_cast<ProgressPhase>(phase) == ProgressPhase::kEraseFlash && total != 0 && done >= total) {
    bar->setRange(0, 0);
    return;
  }
  while (total > UINT64_MAX / kBarSteps) {
    done >>= 1;
    total >>= 1;
  }
  bar->setRange(0, kBarSteps);
  bar->setValue(total == 0 ? kBarSteps : static_cast<int>(done * kBarSteps / total));
}

void CSetupDlg::OnAttempt(int number, int of) {
  QProgressBar* bar = m_ui->progressBar;
  bar->setRange(0, of);
  bar->setValue(number);
  bar->setFormat(tr("attempt %1 of %2").arg(number).arg(of));
  bar->show();
}

void CSetupDlg::OnConnect() {
  if (CommandRunning()) return;
  if (!UpdateData(true)) return;
  ConnectRequest request;
  request.portIndex = m_portIndex;
  request.speedIndex = m_speedIndex;
  request.address = m_tarnIp.toStdString();
  request.fallbackAddress = m_fallbackAddress.toStdString();
  const ProbeIdentity known = Known();
  auto result = std::make_shared<ConnectResult>();
  StartCommand(
      Command::kConnect,
      [this, request, known, result] {
        // Told before each attempt, for the bar; the operator's stop reaches OpConnect through the
        // status line.
        const AttemptObserver observer = [this](const ConnectAttempt& attempt) {
          m_statusLine.ReportAttempt(attempt.number, attempt.of);
          return true;
        };
        *result = OpConnect(m_probe, m_statusLine, request, known, observer);
      },
      [this, result] {
        PresentIdentity(result->identity, result->identified, result->loaderVersionText,
                        result->loadedVersionText);
        if (result->Passed()) {
          SetStatus(result->statusText);
          m_ui->connectButton->setEnabled(true);
          m_ui->currentButton->setEnabled(true);
          m_ui->eraseButton->setEnabled(true);
          m_ui->transmitButton->setEnabled(true);
          EnableUpdateIfNewer();
          return;
        }
        // The operator asked for the stop: the channel is closed, nothing to tell in a box.
        if (result->stopped) {
          SetStatus(kConnectStoppedText);
          return;
        }
        ShowMessage(tr(result->messageText.c_str()));
        SetStatus(result->statusText);
      });
}

void CSetupDlg::OnCurrent() {
  if (CommandRunning()) return;
  const ProbeIdentity known = Known();
  auto result = std::make_shared<IdentifyResult>();
  StartCommand(
      Command::kCurrent, [this, known, result] { *result = OpReadVersions(m_probe, m_statusLine, known); },
      [this, result] {
        PresentIdentity(result->identity, result->Passed(), result->loaderVersionText,
                        result->loadedVersionText);
        if (result->Passed()) {
          SetStatus(result->statusText);
          EnableUpdateIfNewer();
          return;
        }
        ShowMessage(tr(result->messageText.c_str()));
        SetStatus(result->statusText);
      });
}

// Both ways of leaving hand the probe over to its firmware, also when no channel is open (the
// request then fails without a word); then leave runs on the dialog's thread.
void CSetupDlg::StartFirmwareAndClose(std::function<void()> leave) {
  StartCommand(
      Command::kStartFirmware, [this] { OpStartFirmware(m_probe, m_statusLine); },
      [leave = std::move(leave)] { leave(); });
}

void CSetupDlg::OnOK() {
  if (CommandRunning()) return;  // Enter while a command runs is not kept for later
  StartFirmwareAndClose([this] {
    if (UpdateData(true)) QDialog::accept();
  });
}

void CSetupDlg::OnCancel() {
  if (CommandRunning()) {
    OnStopRequest();
    return;
  }
  StartFirmwareAndClose([this] { QDialog::reject(); });
}

void CSetupDlg::OnErase() {
  if (CommandRunning()) return;
  if (!m_messageBoxes.AskYesNo(this, kAppTitle, tr(kEraseQuestionText), QMessageBox::Warning)) return;
  auto result = std::make_shared<EraseResult>();
  StartCommand(
      Command::kErase, [this, result] { *result = OpEraseFlash(m_probe, m_statusLine); },
      [this, result] {
        if (result->Passed()) {
          UpdateData(false);
          SetStatus(result->statusText);
          m_ui->updateButton->setEnabled(true);
        } else {
          SetStatus(result->statusText);
        }
        // Whatever the outcome, the probe no longer holds a firmware the dialog can vouch for.
        m_loadedVersion = 0;
        m_loadedVersionText = Text(VersionText(0));
        UpdateData(false);
      });
}

void CSetupDlg::OnUpdate() {
  if (CommandRunning()) return;
  UpdateRequest request;
  request.version = m_newestVersion;
  request.file = m_newestFile;
  request.program = NeedsProgramming({.fileVersion = m_newestVersion, .loadedVersion = m_loadedVersion});
  const ProbeIdentity known = Known();
  auto result = std::make_shared<UpdateResult>();
  StartCommand(
      Command::kUpdate,
      [this, request, known, result] { *result = OpUpdate(m_probe, m_statusLine, request, known); },
      [this, result] {
        if (!result->messageText.empty()) ShowMessage(tr(result->messageText.c_str()));
        // A failed programming leaves the fields as they were; identifying again refreshes them.
        if (result->failedStage != UpdateStage::kProgram) Learn(result->identity);
        SetStatus(result->statusText);
        if (result->Passed()) EnableUpdateIfNewer();
        m_loadedVersion = result->identity.loadedVersion;
        m_loadedVersionText = Text(result->loadedVersionText);
        UpdateData(false);
      });
}

void CSetupDlg::OnTransmit() {
  if (CommandRunning()) return;
  if (!UpdateData(true)) return;
  const SetupValues values{m_tarnIp.toStdString(), m_subnet.toStdString(), m_gateway.toStdString(),
                           m_hostIp.toStdString(), m_configFile.toStdString()};
  auto result = std::make_shared<WriteSetupResult>();
  StartCommand(
      Command::kTransmit, [this, values, result] { *result = OpWriteSetup(m_probe, m_statusLine, values); },
      [this, result] {
        SetStatus(result->statusText);
        if (result->Passed()) return;
        m_messageBoxes.Show(this, tr(kTransferFailedCaption), tr(result->messageText.c_str()),
                            QMessageBox::Warning);
      });
}

}  // namespace tarnlink
