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
}

void CommandWorker::Run(std::function<void()> work, std::function<void()> done,
                        std::function<void(std::exception_ptr)> failed) {
  QMetaObject::invokeMethod(
      m_context.get(),
      [this, work = std::move(work), done = std::move(done), failed = std::move(failed)]() mutable {
        std::exception_ptr failure;
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
        // Queued behind the work's own signals, so the dialog sees the last text before the end.
        QMetaObject::invokeMethod(
            this,
            [failure, done = std::move(done), failed = std::move(failed)] {
              if (failure)
                failed(failure);
              else
                done();
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace tarnlink
