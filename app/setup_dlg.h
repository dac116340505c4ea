#pragma once
// CSetupDlg, the tool's one window: the channel choice, the probe's identity and firmware
// versions, the network setup fields, the command buttons and the status line. Every command runs
// to completion on the one thread and blocks it; the dialog's modal loop is the only event loop.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/label_status_line.h"
#include "firmware/fw_files.h"
#include "ops/probe_ops.h"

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
  // fallbackAddress: the loader address Connect turns to after six failed network attempts.
  CSetupDlg(MessageBoxes& messageBoxes, QString fallbackAddress, QWidget* parent = nullptr);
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
  // What the commands work through: the tool's link and loader, and the folder in which firmware
  // files are looked for (beside the tool unless the application says otherwise).
  ProbeContext m_probe;

  static constexpr unsigned kAboutCommandId = 16;
  static constexpr int kAddressMaxChars = 15;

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
  void EnableUpdateIfNewer();
  void StartFirmwareAndClose();
  void SetStatus(const std::string& text);

  std::unique_ptr<Ui::SetupDlg> m_ui;
  MessageBoxes& m_messageBoxes;
  QString m_fallbackAddress;
  LabelStatusLine m_statusLine;
  QMenu* m_systemMenu;
  bool m_opened = false;
};

}  // namespace tarnlink
