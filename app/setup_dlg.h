#pragma once
// CSetupDlg, the tool's one window under Qt: the channel choice, the probe's identity and
// firmware versions, the network setup fields, the command buttons and the status line. What the
// dialog does (its fields, commands, enable rules, texts and message boxes) is the toolkit-free
// core's (dialog/setup_dialog.h); this class routes Qt's events to it and draws what it asks for
// through the SetupView operations below. A command's work runs on the dialog's worker thread
// while the window stays alive.
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>

#include "app/command_worker.h"
#include "dialog/setup_dialog.h"
#include "dialog/setup_view.h"
#include "ops/probe_ops.h"
#include "platform/serial_devices.h"

class QMenu;
class QWidget;

namespace Ui {
class SetupDlg;
}

namespace tarnlink {

class MessageBoxes;

class CSetupDlg : public QDialog, private dialog::SetupView {
  Q_OBJECT

 public:
  // probe: what the commands work through (the application's link, loader and firmware reader);
  // portRoots: where the Port list looks for the devices behind the COM names; fallbackAddress:
  // the loader address Connect turns to after six failed network attempts.
  CSetupDlg(ProbeContext& probe, DeviceRoots portRoots, MessageBoxes& messageBoxes,
            const QString& fallbackAddress, QWidget* parent = nullptr);
  ~CSetupDlg() override;

  // The dialog's behaviour and its bound fields; the application fills the seven settings before
  // the dialog opens and reads them after it has ended.
  dialog::SetupDialog& Core() { return m_core; }
  const dialog::SetupDialog& Core() const { return m_core; }

  // Data exchange: save (controls to fields, false when an address is too long) or load.
  bool UpdateData(bool save) { return m_core.UpdateData(save); }

  // The window menu that carries the About entry (the context menu of the dialog's background).
  QMenu* SystemMenu() const { return m_systemMenu; }
  void OnSysCommand(unsigned commandId);

  QIcon m_icon;
  static constexpr unsigned kAboutCommandId = 16;

  bool CommandRunning() const { return m_core.CommandRunning(); }
  std::exception_ptr Failure() const { return m_core.Failure(); }

  // Moves the window so that its frame is centred on this area of a screen.
  void CentreOn(const QRect& screenArea);

 signals:
  // A command's result has been presented (fields, buttons, status text, message boxes).
  void commandFinished();

 public slots:
  void OnConnect() { m_core.OnConnect(); }
  void OnCurrent() { m_core.OnCurrent(); }
  void OnErase() { m_core.OnErase(); }
  void OnUpdate() { m_core.OnUpdate(); }
  void OnTransmit() { m_core.OnTransmit(); }
  void OnPortChange() { m_core.OnPortChange(); }
  void OnOK() { m_core.OnOK(); }
  void OnCancel() { m_core.OnCancel(); }
  // OK and Cancel (the Enter and Escape keys, the close box) end the dialog only through the
  // core, which starts the probe's firmware first.
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
#ifdef Q_OS_WIN
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

 private:
  // dialog::SetupView
  std::string Text(dialog::Control control) const override;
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
  void ShowProgress(int value, int maximum, std::string_view label) override;
  void HideProgress() override;
  void InputClosed(bool closed) override;
  void Close(bool accepted) override;

  QWidget* Widget(dialog::Control control) const;
  void OnInitDialog();

  std::unique_ptr<Ui::SetupDlg> m_ui;
  MessageBoxes& m_messageBoxes;
  QMenu* m_systemMenu;
  bool m_opened = false;
  bool m_busy = false;
  QPointer<QWidget> m_focusBefore;  // while a command runs
  dialog::SetupDialog m_core;
  // Declared last: destroyed first, so a running command's work ends before what it uses goes.
  CommandWorker m_worker;
};

}  // namespace tarnlink
