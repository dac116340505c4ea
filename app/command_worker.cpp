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

void CommandWorker::Run(std::function<void()> work, std::function<void()> done) {
  QMetaObject::invokeMethod(
      m_context.get(),
      [this, work = std::move(work), done = std::move(done)]() mutable {
        work();
        // Queued behind the work's own signals, so the dialog sees the last text before the end.
        QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace tarnlink
