#pragma once
// Every message box and question of the dialog goes through this seam: Qt's QMessageBox in the
// product, a recording fake that answers in tests.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace tarnlink {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // A box with one OK button, owned by owner; returns when it has been dismissed.
  virtual void Show(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon) = 0;
  // A question with Yes and No, defaultButton the one Enter presses; true only for Yes.
  virtual bool AskYesNo(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon,
                        QMessageBox::StandardButton defaultButton) = 0;
};

class QtMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon) override;
  bool AskYesNo(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon,
                QMessageBox::StandardButton defaultButton) override;
};

}  // namespace tarnlink
