#include "app/worker_status_line.h"

namespace tarnlink {

void WorkerStatusLine::SetText(std::string_view text) {
  emit textChanged(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void WorkerStatusLine::Progress(ProgressPhase phase, uint64_t done, uint64_t total) {
  // The percentage text stays word for word; the numbers feed the dialog's bar.
  OperatorStatusLine::Progress(phase, done, total);
  emit progressChanged(static_cast<int>(phase), done, total);
}

}  // namespace tarnlink
