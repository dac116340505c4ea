#include "app/command_worker.h"

namespace tarnlink {

CommandWorker::CommandWorker(QObject* parent) : QObject(parent), m_context(std::make_unique<QObject>()) {
  m_thread.setObjectName(QStringLiteral("tarnlink command"));
  m_context->moveToThread(&m_thread);
  m_thread.start();
}

CommandWorker::~CommandWorker() {
  m_thread.quit();
  m_thread.wait();
  // Posts the window never ran are destroyed with this object, on this thread: take them over
  // from the work first, as running them would have.
  m_handovers.load(std::memory_order_acquire);
}

// Qt's event queue orders each handover (the dialog's state to the work, the work's result to its
// end), but it does so inside Qt, where ThreadSanitizer cannot see it. The handover count says the
// same order in our own code, so the sanitizer checks what the work and its end share.
void CommandWorker::Run(std::function<void()> work, std::function<void()> done,
                        std::function<void(std::exception_ptr)> failed) {
  m_handovers.fetch_add(1, std::memory_order_release);
  QMetaObject::invokeMethod(
      m_context.get(),
      [this, work = std::move(work), done = std::move(done), failed = std::move(failed)]() mutable {
        m_handovers.load(std::memory_order_acquire);
        const std::exception_ptr failure = dialog::RunCatching(work);
        m_handovers.fetch_add(1, std::memory_order_release);
        // Queued behind the work's own signals, so the dialog sees the last text before the end.
        QMetaObject::invokeMethod(
            this,
            [this, failure, done = std::move(done), failed = std::move(failed)] {
              m_handovers.load(std::memory_order_acquire);
              if (failure)
                failed(failure);
              else
                done();
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void CommandWorker::Post(std::function<void()> task) {
  m_handovers.fetch_add(1, std::memory_order_release);
  QMetaObject::invokeMethod(
      &m_posts,
      [this, task = std::move(task)] {
        m_handovers.load(std::memory_order_acquire);
        task();
      },
      Qt::QueuedConnection);
}

}  // namespace tarnlink
