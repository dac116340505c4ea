#pragma once
// CAboutDlg: the About box that the dialog's window menu opens.
#include <QDialog>
#include <memory>

namespace Ui {
class AboutDlg;
}

namespace tarnlink {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
  ~CAboutDlg() override;

  // Puts the product name into its line; runs whenever the box opens.
  void DoDataExchange();

 protected:
  // The box has no buttons: Enter closes it, as Escape and the close box do.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::AboutDlg> m_ui;
};

}  // namespace tarnlink
