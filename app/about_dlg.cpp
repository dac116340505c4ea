/*
 * Builds the About box from its generated form, shows the given icon at 32 by 32 pixels beside the
 * product name, and lets Return or Enter accept it.
 */
#include "app/about_dlg.h"

#include <QKeyEvent>

#include "resources/strings.h"
#include "ui_about_dlg.h"

namespace tarnlink {

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::AboutDlg>()) {
  m_ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  m_ui->iconLabel->setPixmap(icon.pixmap(32, 32));
  DoDataExchange();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange() { m_ui->productLine->setText(kProductName); }

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  // Escape and every other key keep QDialog's own handling.
  QDialog::keyPressEvent(event);
}

}  // namespace tarnlink
