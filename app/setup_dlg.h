#pragma once
// CSetupDlg, the tool's one window: the channel choice, the probe's identity and firmware
// versions, the network setup fields, the command buttons and the status line. A command's work
// runs on the dialog's worker thread while the window stays alive: its controls are disabled, the
// busy cursor shows, and its status texts and progress arrive as they are written. When the work
// ends, the command presents the result here, on the dialog's own thread.
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_worker.h"
#include "app/worker_status_line.h"
#include "firmware/fw_files.h"
#include "ops/probe_ops.h"
#include "platform/serial_devices.h"

class QLineEdit;
class QMenu;

namespace Ui {
class SetupDlg;
}

namespace tarnlink {

class MessageBoxes;

class CSetupDlg : public QDialog {
  Q_OBJECT

 public:
  // probe: what the commands work through (the application's link, loader and firmware reader);
  // portRoots: where the Port list looks for the devices behind the COM names; fallbackAddress:
  // the loader address Connect turns to after six failed network attempts.
  CSetupDlg(ProbeContext& probe, DeviceRoots portRoots, MessageBoxes& messageBoxes, QString fallbackAddress,
            QWidget* parent = nullptr);
  ~CSetupDlg() override;

  // Data exchange: save (controls to fields, false when an address is too long) or load.
  bool UpdateData(bool save);

  // The window menu that carries the About entry (the context menu of the dialog's background).
  QMenu* SystemMenu() const { return m_systemMenu; }
  void OnSysCommand(unsigned commandId);

  // The bound fields; the application fills the seven settings before the dialog opens and
  // reads them after it has ended.
  int m_portIndex = -1;
  int m_speedIndex = -1;
  QString m_tarnIp;
  QString m_subnet;
  QString m_gateway;
  QString m_serialNumber;
  QString m_macAddress;
  QString m_loadedVersionText;
  QString m_newestVersionText;
  QString m_loaderVersionText;
  QString m_hostIp;
  QString m_configFile;
  QIcon m_icon;
  uint16_t m_loaderVersion = 0;
  uint16_t m_loadedVersion = 0;
  uint16_t m_newestVersion = 0;
  // Where the newest-version search found that version's file: Update programs this very file.
  std::filesystem::path m_newestFile;
  // What the commands work through: the application's link, loader and firmware reader, and the
  // folders in which firmware files are looked for.
  ProbeContext& m_probe;

  static constexpr unsigned kAboutCommandId = 16;
  static constexpr int kAddressMaxChars = 15;

  // A command is running: its work has started and its result has not been presented yet.
  bool CommandRunning() const { return m_command != Command::kNone; }

  // The exception that ended a command's work, which ended the dialog; null when none did.
  std::exception_ptr Failure() const { return m_failure; }

  // Moves the window so that its frame is centred on this area of a screen.
  void CentreOn(const QRect& screenArea);

 signals:
  // A command's result has been presented (fields, buttons, status text, message boxes).
  void commandFinished();

 public slots:
  void OnConnect();
  void OnCurrent();
  void OnErase();
  void OnUpdate();
  void OnTransmit();
  void OnPortChange();
  void OnOK();
  void OnCancel();
  // OK and Cancel (the Enter and Escape keys, the close box) end the dialog only through the
  // commands above, which start the probe's firmware first.
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
#ifdef Q_OS_WIN
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

 private:
  void OnInitDialog();
  bool SaveAddress(QLineEdit* edit, QString& field);
  void ShowMessage(const QString& text);
  void WaitCursorOn();
  void WaitCursorOff();
  ProbeIdentity Known() const;
  void Learn(const ProbeIdentity& identity);
  // The end of Connect or Current: the identity learnt, the version texts when they were read,
  // the busy cursor gone and the fields shown.
  void PresentIdentity(const ProbeIdentity& identity, bool versionsRead, const std::string& loaderText,
                       const std::string& loadedText);
  void EnableUpdateIfNewer();
  void StartFirmwareAndClose(std::function<void()> leave);
  void SetStatus(const std::string& text);
  void ShowStatus(const QString& text);

  // The commands whose work runs on the worker thread; Connect, Erase and Update can be stopped.
  enum class Command { kNone, kConnect, kCurrent, kErase, kUpdate, kTransmit, kStartFirmware };
  void StartCommand(Command command, std::function<void()> work, std::function<void()> finish);
  void CommandDone(std::function<void()> finish);
  void CommandFailed(std::exception_ptr failure);
  void EndCommand(const std::function<void()>& present);
  void DisableControls(bool keepCancel);
  void RestoreControls();
  // Escape, Cancel or the close box while a command runs.
  void OnStopRequest();
  void OnProgress(int phase, quint64 done, quint64 total);
  void OnAttempt(int number, int of);

  std::unique_ptr<Ui::SetupDlg> m_ui;
  MessageBoxes& m_messageBoxes;
  QString m_fallbackAddress;
  DeviceRoots m_portRoots;
  WorkerStatusLine m_statusLine;
  QMenu* m_systemMenu;
  bool m_opened = false;
  Command m_command = Command::kNone;
  std::vector<std::pair<QPointer<QWidget>, bool>> m_enabledBefore;  // while a command runs
  QPointer<QWidget> m_focusBefore;
  bool m_askingStop = false;
  std::function<void()> m_finishAfterQuestion;  // a command that ended while the stop was asked
  std::exception_ptr m_failure;
  // Declared last: destroyed first, so a running command's work ends before what it uses goes.
  CommandWorker m_worker;
};

}  // namespace tarnlink
