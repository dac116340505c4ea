#include "app/setup_dlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>

#include "app/about_dlg.h"
#include "app/message_boxes.h"
#include "firmware/fw_files.h"
#include "ops/port_list.h"
#include "ops/version_text.h"
#include "resources/strings.h"
#include "ui_setup_dlg.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// The icon lives in the dialog library; a static library's resources need an explicit start.
static void InitTarnlinkResources() { Q_INIT_RESOURCE(tarnlink); }

namespace tarnlink {
namespace {

std::unique_ptr<Ui::SetupDlg> MakeUi(QDialog* dialog) {
  InitTarnlinkResources();
  auto ui = std::make_unique<Ui::SetupDlg>();
  ui->setupUi(dialog);
  return ui;
}

// Typing into an address edit stops at 15 characters. A longer text can still come from the
// stored settings: it is shown as it is, and the save exchange refuses it.
class MaxCharsValidator final : public QValidator {
 public:
  MaxCharsValidator(int maxChars, QObject* parent) : QValidator(parent), m_maxChars(maxChars) {}
  State validate(QString& input, int&) const override {
    return input.size() <= m_maxChars ? Acceptable : Invalid;
  }

 private:
  int m_maxChars;
};

}  // namespace

CSetupDlg::CSetupDlg(ProbeContext& probe, DeviceRoots portRoots, MessageBoxes& messageBoxes,
                     QString fallbackAddress, QWidget* parent)
    : QDialog(parent),
      m_probe(probe),
      m_ui(MakeUi(this)),
      m_messageBoxes(messageBoxes),
      m_fallbackAddress(std::move(fallbackAddress)),
      m_portRoots(std::move(portRoots)),
      m_systemMenu(new QMenu(this)) {
  // A modal frame with a caption and a window menu; no minimise, maximise or help box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  m_icon = QIcon(":/icons/128");

  // The identity texts grow from "unknown" to twelve hex digits; keep room so nothing is cut.
  const int identityWidth = fontMetrics().horizontalAdvance(QStringLiteral("0A1F2E00000000"));
  for (QLabel* label : {m_ui->serialNumberText, m_ui->macAddressText, m_ui->loaderVersionText})
    label->setMinimumWidth(identityWidth);

  for (QLineEdit* edit : {m_ui->tarnIpEdit, m_ui->subnetEdit, m_ui->gatewayEdit, m_ui->hostIpEdit})
    edit->setValidator(new MaxCharsValidator(kAddressMaxChars, edit));

  m_systemMenu->addAction(tr("&Close"), this, &QDialog::close);

  connect(m_ui->connectButton, &QPushButton::clicked, this, &CSetupDlg::OnConnect);
  connect(m_ui->currentButton, &QPushButton::clicked, this, &CSetupDlg::OnCurrent);
  connect(m_ui->eraseButton, &QPushButton::clicked, this, &CSetupDlg::OnErase);
  connect(m_ui->updateButton, &QPushButton::clicked, this, &CSetupDlg::OnUpdate);
  connect(m_ui->transmitButton, &QPushButton::clicked, this, &CSetupDlg::OnTransmit);
  connect(m_ui->okButton, &QPushButton::clicked, this, &CSetupDlg::OnOK);
  connect(m_ui->cancelButton, &QPushButton::clicked, this, &CSetupDlg::OnCancel);
  // Only a selection the operator makes runs Port change, not one that the load exchange sets.
  connect(m_ui->portList, &QComboBox::activated, this, &CSetupDlg::OnPortChange);

  // What the running command writes arrives here in order, queued from the worker thread.
  connect(&m_statusLine, &WorkerStatusLine::textChanged, this, &CSetupDlg::ShowStatus);
  connect(&m_statusLine, &WorkerStatusLine::progressChanged, this, &CSetupDlg::OnProgress);
  connect(&m_statusLine, &WorkerStatusLine::attemptStarted, this, &CSetupDlg::OnAttempt);

  // The bar shows only while a command reports how far it is; its room is kept meanwhile so the
  // window does not jump.
  QSizePolicy barPolicy = m_ui->progressBar->sizePolicy();
  barPolicy.setRetainSizeWhenHidden(true);
  m_ui->progressBar->setSizePolicy(barPolicy);
  m_ui->progressBar->hide();
}

// A running command is asked to stop first, so that the wait for the worker below lasts until
// its next sector, block or try rather than to the end of a whole erase or update.
CSetupDlg::~CSetupDlg() {
  if (CommandRunning()) m_statusLine.RequestStop();
}

bool CSetupDlg::SaveAddress(QLineEdit* edit, QString& field) {
  field = edit->text();
  if (field.size() <= kAddressMaxChars) return true;
  m_messageBoxes.Show(this, kAppTitle, tr("Please enter no more than %1 characters.").arg(kAddressMaxChars),
                      QMessageBox::Warning);
  edit->setFocus();
  edit->selectAll();
  return false;
}

bool CSetupDlg::UpdateData(bool save) {
  Ui::SetupDlg& ui = *m_ui;
  if (save) {
    m_portIndex = ui.portList->currentIndex();
    m_speedIndex = ui.speedList->currentIndex();
    if (!SaveAddress(ui.tarnIpEdit, m_tarnIp)) return false;
    if (!SaveAddress(ui.subnetEdit, m_subnet)) return false;
    if (!SaveAddress(ui.gatewayEdit, m_gateway)) return false;
    m_serialNumber = ui.serialNumberText->text();
    m_macAddress = ui.macAddressText->text();
    m_loadedVersionText = ui.loadedVersionText->text();
    m_newestVersionText = ui.newestVersionText->text();
    m_loaderVersionText = ui.loaderVersionText->text();
    if (!SaveAddress(ui.hostIpEdit, m_hostIp)) return false;
    m_configFile = ui.configFileEdit->text();
    return true;
  }
  // An index outside its list leaves the list without a selection.
  ui.portList->setCurrentIndex(m_portIndex >= 0 && m_portIndex < ui.portList->count() ? m_portIndex : -1);
  ui.speedList->setCurrentIndex(m_speedIndex >= 0 && m_speedIndex < ui.speedList->count() ? m_speedIndex
                                                                                          : -1);
  ui.tarnIpEdit->setText(m_tarnIp);
  ui.subnetEdit->setText(m_subnet);
  ui.gatewayEdit->setText(m_gateway);
  ui.serialNumberText->setText(m_serialNumber);
  ui.macAddressText->setText(m_macAddress);
  ui.loadedVersionText->setText(m_loadedVersionText);
  ui.newestVersionText->setText(m_newestVersionText);
  ui.loaderVersionText->setText(m_loaderVersionText);
  ui.hostIpEdit->setText(m_hostIp);
  ui.configFileEdit->setText(m_configFile);
  return true;
}

void CSetupDlg::showEvent(QShowEvent* event) {
  if (!m_opened) {
    m_opened = true;
    OnInitDialog();
    // The dialog opens in the middle of the screen it appears on, whatever the window manager
    // does with a window that has no parent.
    if (QScreen* screen = this->screen()) CentreOn(screen->availableGeometry());
  }
  QDialog::showEvent(event);
}

void CSetupDlg::CentreOn(const QRect& screenArea) {
  adjustSize();
  QRect frame = frameGeometry();
  frame.moveCenter(screenArea.center());
  move(frame.topLeft());
}

void CSetupDlg::OnInitDialog() {
  UpdateData(false);

  const QString aboutText = tr(kAboutMenuText);
  if (!aboutText.isEmpty()) {
    m_systemMenu->addSeparator();
    QAction* about = m_systemMenu->addAction(aboutText);
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommandId); });
#ifdef Q_OS_WIN
    if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, kAboutCommandId, reinterpret_cast<LPCWSTR>(aboutText.utf16()));
    }
#endif
  }

  setWindowIcon(m_icon);
  SetStatus("");
  m_loadedVersion = 0;
  m_loaderVersion = 0;
  const FwNewestFile newest = FwFindNewestFile(m_probe.firmwareDirectories, kFirmwareId);
  m_newestVersion = newest.version;
  m_newestFile = newest.path;
  m_newestVersionText = QString::fromStdString(VersionText(m_newestVersion));

  m_ui->connectButton->setEnabled(true);
  m_ui->currentButton->setEnabled(false);
  m_ui->transmitButton->setEnabled(false);
  m_ui->updateButton->setEnabled(false);
  m_ui->eraseButton->setEnabled(false);
  m_ui->speedList->setEnabled(m_portIndex != 0);

  // Beside each COM name, the device it leads to now; the entries keep their places.
  const std::vector<std::string> portTexts = PortListTexts(m_portRoots);
  for (int i = 0; i < m_ui->portList->count() && i < static_cast<int>(portTexts.size()); ++i)
    m_ui->portList->setItemText(i, QString::fromStdString(portTexts[static_cast<size_t>(i)]));
  m_ui->portList->view()->setMinimumWidth(m_ui->portList->view()->sizeHintForColumn(0));

  UpdateData(false);
  m_ui->connectButton->setFocus();
}

void CSetupDlg::OnSysCommand(unsigned commandId) {
  if ((commandId & 0xFFF0u) == kAboutCommandId) {
    CAboutDlg about(m_icon, this);
    about.exec();
  }
}

void CSetupDlg::contextMenuEvent(QContextMenuEvent* event) { m_systemMenu->exec(event->globalPos()); }

#ifdef Q_OS_WIN
bool CSetupDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  const MSG* msg = static_cast<const MSG*>(message);
  if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kAboutCommandId) {
    OnSysCommand(static_cast<unsigned>(msg->wParam));
    *result = 0;
    return true;
  }
  return QDialog::nativeEvent(eventType, message, result);
}
#endif

void CSetupDlg::OnPortChange() {
  UpdateData(true);
  m_ui->speedList->setEnabled(m_portIndex != 0);
  UpdateData(false);
}

void CSetupDlg::ShowMessage(const QString& text) {
  m_messageBoxes.Show(this, kAppTitle, text, QMessageBox::NoIcon);
}

void CSetupDlg::WaitCursorOn() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CSetupDlg::WaitCursorOff() { QApplication::restoreOverrideCursor(); }

void CSetupDlg::SetStatus(const std::string& text) { ShowStatus(QString::fromStdString(text)); }

// Painted at once, so that every text of a command is seen even when several arrive together.
void CSetupDlg::ShowStatus(const QString& text) {
  m_ui->statusText->setText(text);
  m_ui->statusText->repaint();
}

}  // namespace tarnlink
