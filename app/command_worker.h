#pragma once
// The one thread on which the dialog's commands do their work, so that the dialog's event loop
// keeps running (painting, moving, the operator's stop) while the probe is busy. One command at a
// time: the dialog starts the next only after the last one's end has reached it.
#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "dialog/command_runner.h"

namespace tarnlink {

class CommandWorker final : public QObject, public dialog::CommandRunner {
  Q_OBJECT

 public:
  explicit CommandWorker(QObject* parent = nullptr);
  ~CommandWorker() override;  // waits for a running command's work to end

  // Runs work on the worker thread; then done on the thread that owns this object, after every
  // signal the work emitted has been delivered there. An exception that escapes the work would
  // end the process on the worker thread; it is handed to failed there instead of done.
  void Run(std::function<void()> work, std::function<void()> done,
           std::function<void(std::exception_ptr)> failed) override;
  // Called by the work: task runs on the thread that owns this object, in the order posted and
  // before the work's done.
  void Post(std::function<void()> task) override;

 private:
  QThread m_thread;
  std::unique_ptr<QObject> m_context;  // lives on m_thread; work runs in its event loop
  // Lives on the owner's thread and receives the work's posts; the ends go to this object itself.
  // Both queues are the owner thread's one queue, so the posts arrive before the end.
  QObject m_posts;
  std::atomic<unsigned> m_handovers{0};  // released by each side before the other takes over
};

}  // namespace tarnlink
