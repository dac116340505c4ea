#include "win32/window_runner.h"

#include <utility>

namespace tarnlink::win32dlg {

WindowCommandRunner::WindowCommandRunner() : worker_([this] { WorkerLoop(); }) {}

WindowCommandRunner::~WindowCommandRunner() { Stop(); }

void WindowCommandRunner::Attach(HWND window) {
  const std::lock_guard lock(mutex_);
  window_ = window;
  wakePosted_ = false;
  if (window_ && !tasks_.empty()) wakePosted_ = PostMessageW(window_, kWakeMessage, 0, 0) != FALSE;
}

void WindowCommandRunner::Run(std::function<void()> work, std::function<void()> done,
                              std::function<void(std::exception_ptr)> failed) {
  const std::lock_guard lock(mutex_);
  jobs_.push_back(
      [this, work = std::move(work), done = std::move(done), failed = std::move(failed)]() mutable {
        const std::exception_ptr failure = dialog::RunCatching(work);
        // Queued behind every task the work posted, so the window shows the last text before the end.
        if (failure)
          Post([failed = std::move(failed), failure] { failed(failure); });
        else
          Post(std::move(done));
      });
  jobWaiting_.notify_one();
}

void WindowCommandRunner::Post(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // One wake-up at a time: an update reports every block, far more often than the window needs
  // waking, and a window's message queue has a limit.
  if (window_ && !wakePosted_) wakePosted_ = PostMessageW(window_, kWakeMessage, 0, 0) != FALSE;
}

void WindowCommandRunner::Drain() {
  {
    const std::lock_guard lock(mutex_);
    wakePosted_ = false;
  }
  for (;;) {
    std::function<void()> task;
    {
      const std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void WindowCommandRunner::Stop() {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    window_ = nullptr;
  }
  jobWaiting_.notify_one();
  if (worker_.joinable()) worker_.join();
  const std::lock_guard lock(mutex_);
  tasks_.clear();
  jobs_.clear();
}

void WindowCommandRunner::WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      jobWaiting_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // A job that has not started when the window goes is not started at all.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace tarnlink::win32dlg
