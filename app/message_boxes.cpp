/*
 * Both boxes are modal QMessageBox objects on the stack with owner as parent; each call blocks in
 * exec until the operator dismisses the box, and only then returns.
 */
#include "app/message_boxes.h"

namespace tarnlink {

void QtMessageBoxes::Show(QWidget* owner, const QString& caption, const QString& text,
                          QMessageBox::Icon icon) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

bool QtMessageBoxes::AskYesNo(QWidget* owner, const QString& caption, const QString& text,
                              QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setDefaultButton(defaultButton);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace tarnlink
