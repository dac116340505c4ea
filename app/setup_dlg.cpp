#include "app/setup_dlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>

#include "app/about_dlg.h"
#include "app/message_boxes.h"
#include "resources/strings.h"
#include "ui_setup_dlg.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// The icon lives in the dialog library; a static library's resources need an explicit start.
static void InitTarnlinkResources() { Q_INIT_RESOURCE(tarnlink); }

namespace tarnlink {
namespace {

using dialog::Control;

std::unique_ptr<Ui::SetupDlg> MakeUi(QDialog* dialog) {
  InitTarnlinkResources();
  auto ui = std::make_unique<Ui::SetupDlg>();
  ui->setupUi(dialog);
  return ui;
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Typing into an address edit stops at its limit. A longer text can still come from the stored
// settings: it is shown as it is, and the save exchange refuses it.
class MaxCharsValidator final : public QValidator {
 public:
  MaxCharsValidator(int maxChars, QObject* parent) : QValidator(parent), m_maxChars(maxChars) {}
  State validate(QString& input, int&) const override {
    return input.size() <= m_maxChars ? Acceptable : Invalid;
  }

 private:
  int m_maxChars;
};

QMessageBox::Icon BoxIcon(dialog::BoxIcon icon) {
  switch (icon) {
    case dialog::BoxIcon::kWarning:
      return QMessageBox::Warning;
    case dialog::BoxIcon::kQuestion:
      return QMessageBox::Question;
    case dialog::BoxIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

CSetupDlg::CSetupDlg(ProbeContext& probe, DeviceRoots portRoots, MessageBoxes& messageBoxes,
                     const QString& fallbackAddress, QWidget* parent)
    : QDialog(parent),
      m_ui(MakeUi(this)),
      m_messageBoxes(messageBoxes),
      m_systemMenu(new QMenu(this)),
      m_core(*this, m_worker, probe, std::move(portRoots), fallbackAddress.toStdString()) {
  // A modal frame with a caption and a window menu; no minimise, maximise or help box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  m_icon = QIcon(":/icons/128");

  // The identity texts grow from "unknown" to twelve hex digits; keep room so nothing is cut.
  const int identityWidth = fontMetrics().horizontalAdvance(QStringLiteral("0A1F2E00000000"));
  for (QLabel* label : {m_ui->serialNumberText, m_ui->macAddressText, m_ui->loaderVersionText})
    label->setMinimumWidth(identityWidth);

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
  m_core.onCommandFinished = [this] { emit commandFinished(); };

  // The bar shows only while a command reports how far it is; its room is kept meanwhile so the
  // window does not jump.
  QSizePolicy barPolicy = m_ui->progressBar->sizePolicy();
  barPolicy.setRetainSizeWhenHidden(true);
  m_ui->progressBar->setSizePolicy(barPolicy);
  m_ui->progressBar->hide();
}

CSetupDlg::~CSetupDlg() { m_core.StopForClosing(); }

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
  m_core.OnInitDialog();
  m_ui->portList->view()->setMinimumWidth(m_ui->portList->view()->sizeHintForColumn(0));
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

QWidget* CSetupDlg::Widget(Control control) const {
  const Ui::SetupDlg& ui = *m_ui;
  switch (control) {
    case Control::kPortList:
      return ui.portList;
    case Control::kSpeedList:
      return ui.speedList;
    case Control::kTarnIp:
      return ui.tarnIpEdit;
    case Control::kSubnet:
      return ui.subnetEdit;
    case Control::kGateway:
      return ui.gatewayEdit;
    case Control::kSerialNumber:
      return ui.serialNumberText;
    case Control::kMacAddress:
      return ui.macAddressText;
    case Control::kLoadedVersion:
      return ui.loadedVersionText;
    case Control::kNewestVersion:
      return ui.newestVersionText;
    case Control::kLoaderVersion:
      return ui.loaderVersionText;
    case Control::kHostIp:
      return ui.hostIpEdit;
    case Control::kConfigFile:
      return ui.configFileEdit;
    case Control::kStatus:
      return ui.statusText;
    case Control::kConnect:
      return ui.connectButton;
    case Control::kCurrent:
      return ui.currentButton;
    case Control::kErase:
      return ui.eraseButton;
    case Control::kUpdate:
      return ui.updateButton;
    case Control::kTransmit:
      return ui.transmitButton;
    case Control::kOk:
      return ui.okButton;
    case Control::kCancel:
      return ui.cancelButton;
  }
  return nullptr;
}

std::string CSetupDlg::Text(Control control) const {
  QWidget* widget = Widget(control);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  return {};
}

void CSetupDlg::SetText(Control control, std::string_view text) {
  QWidget* widget = Widget(control);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(tarnlink::Text(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(tarnlink::Text(text));
    // Painted at once, so that every text of a command is seen even when several arrive together.
    if (control == Control::kStatus) label->repaint();
  }
}

void CSetupDlg::LimitTyping(Control edit, int maxChars) {
  if (auto* line = qobject_cast<QLineEdit*>(Widget(edit)))
    line->setValidator(new MaxCharsValidator(maxChars, line));
}

int CSetupDlg::Selection(Control list) const {
  auto* combo = qobject_cast<QComboBox*>(Widget(list));
  return combo ? combo->currentIndex() : -1;
}

void CSetupDlg::Select(Control list, int index) {
  if (auto* combo = qobject_cast<QComboBox*>(Widget(list)))
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int CSetupDlg::ItemCount(Control list) const {
  auto* combo = qobject_cast<QComboBox*>(Widget(list));
  return combo ? combo->count() : 0;
}

void CSetupDlg::SetItemText(Control list, int index, std::string_view text) {
  if (auto* combo = qobject_cast<QComboBox*>(Widget(list))) combo->setItemText(index, tarnlink::Text(text));
}

bool CSetupDlg::IsEnabled(Control control) const { return Widget(control)->isEnabled(); }

void CSetupDlg::Enable(Control control, bool enabled) { Widget(control)->setEnabled(enabled); }

void CSetupDlg::Focus(Control control) {
  QWidget* widget = Widget(control);
  widget->setFocus();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
}

void CSetupDlg::ShowMessage(std::string_view caption, std::string_view text, dialog::BoxIcon icon) {
  m_messageBoxes.Show(this, tr(std::string(caption).c_str()), tr(std::string(text).c_str()), BoxIcon(icon));
}

bool CSetupDlg::AskYesNo(std::string_view caption, std::string_view text, dialog::BoxIcon icon,
                         dialog::DefaultAnswer defaultAnswer) {
  return m_messageBoxes.AskYesNo(
      this, tr(std::string(caption).c_str()), tr(std::string(text).c_str()), BoxIcon(icon),
      defaultAnswer == dialog::DefaultAnswer::kNo ? QMessageBox::No : QMessageBox::Yes);
}

void CSetupDlg::SetBusy(bool busy) {
  if (busy == m_busy) return;
  m_busy = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void CSetupDlg::ShowProgress(int value, int maximum, std::string_view label) {
  QProgressBar* bar = m_ui->progressBar;
  bar->setFormat(label.empty() ? QStringLiteral("%p%") : tarnlink::Text(label));
  bar->setRange(0, maximum);
  bar->setValue(value);
  bar->show();
}

void CSetupDlg::HideProgress() {
  m_ui->progressBar->hide();
  m_ui->progressBar->reset();
}

// Cancel takes no focus while the other controls are closed: as the only enabled button it would
// otherwise get their focus and become the default, and Enter would ask to stop the command.
void CSetupDlg::InputClosed(bool closed) {
  if (closed) {
    m_focusBefore = QApplication::focusWidget();
    m_ui->cancelButton->setFocusPolicy(Qt::NoFocus);
    m_ui->cancelButton->setAutoDefault(false);
    return;
  }
  m_ui->cancelButton->setFocusPolicy(Qt::StrongFocus);
  m_ui->cancelButton->setAutoDefault(true);
  if (m_focusBefore && m_focusBefore->isEnabled()) m_focusBefore->setFocus();
}

void CSetupDlg::Close(bool accepted) { QDialog::done(accepted ? QDialog::Accepted : QDialog::Rejected); }

}  // namespace tarnlink
