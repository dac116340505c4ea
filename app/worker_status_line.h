#pragma once
// The dialog's StatusLine as the operations see it on the worker thread. Every text, every
// progress count and every Connect attempt crosses to the dialog as a queued signal, so the
// dialog paints them in the order they were written while the command keeps running. The
// operator's wish to stop is kept here too, for the erase and programming loops to ask.
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "ops/operator_texts.h"

namespace tarnlink {

class WorkerStatusLine final : public QObject, public OperatorStatusLine {
  Q_OBJECT

 public:
  explicit WorkerStatusLine(QObject* parent = nullptr) : QObject(parent) {}

  // Called on the worker thread.
  void SetText(std::string_view text) override;
  void Progress(ProgressPhase phase, uint64_t done, uint64_t total) override;
  bool StopRequested() override { return m_stopRequested.load(); }
  void ReportAttempt(int number, int of) { emit attemptStarted(number, of); }

  // Called on the dialog's thread: before a command starts, and when the operator stops it.
  void ClearStop() { m_stopRequested = false; }
  void RequestStop() { m_stopRequested = true; }

 signals:
  void textChanged(const QString& text);
  void progressChanged(int phase, quint64 done, quint64 total);  // phase: a ProgressPhase
  void attemptStarted(int number, int of);

 private:
  std::atomic<bool> m_stopRequested{false};
};

}  // namespace tarnlink
