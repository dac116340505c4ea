/*
 * Writes each status text, read as UTF-8 with its explicit length, into the label and paints it at
 * once.
 */
#include "app/label_status_line.h"

#include <QLabel>

namespace tarnlink {

void LabelStatusLine::SetText(std::string_view text) {
  m_label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  m_label->repaint();
}

}  // namespace tarnlink
