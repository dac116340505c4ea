#pragma once
// The dialog's StatusLine over its status label. Commands block the one thread, so a new text is
// painted at once (QWidget::repaint) instead of waiting for the event loop, which would also
// hand queued clicks to the dialog in the middle of a command.
#include <string_view>

#include "loader/status_line.h"

class QLabel;

namespace tarnlink {

class LabelStatusLine final : public StatusLine {
 public:
  explicit LabelStatusLine(QLabel* label) : m_label(label) {}
  void SetText(std::string_view text) override;

 private:
  QLabel* m_label;
};

}  // namespace tarnlink
