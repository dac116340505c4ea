#pragma once
// The Win32 dialog's command runner: a command's work runs on one worker thread of its own, so the
// dialog's message loop (and the loops of the message boxes inside it) keeps answering while the
// probe is busy. What the work reports, and its end, wait in a queue; a posted message carrying
// nothing but a wake-up makes the window's thread run them, in order, from its own loop.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "dialog/command_runner.h"

namespace tarnlink::win32dlg {

class WindowCommandRunner final : public dialog::CommandRunner {
 public:
  // The message that tells the window its queue holds tasks; it carries no data.
  static constexpr UINT kWakeMessage = WM_APP + 1;

  WindowCommandRunner();
  // Waits for running work to end (Stop).
  ~WindowCommandRunner() override;
  WindowCommandRunner(const WindowCommandRunner&) = delete;
  WindowCommandRunner& operator=(const WindowCommandRunner&) = delete;

  // The window woken for the tasks; nullptr while there is none (tasks then wait, and are dropped
  // at Stop if none comes).
  void Attach(HWND window);

  void Run(std::function<void()> work, std::function<void()> done,
           std::function<void(std::exception_ptr)> failed) override;
  void Post(std::function<void()> task) override;

  // On the window's thread at kWakeMessage: runs the queued tasks in order. A task that opens a
  // message box runs the box's loop, which may drain the tasks behind it; each still runs once and
  // in its place.
  void Drain();

  // Waits for the work that runs to end and ends the worker; tasks not yet run are dropped, the
  // window being gone. Idempotent.
  void Stop();

 private:
  void WorkerLoop();

  std::mutex mutex_;
  std::condition_variable jobWaiting_;
  std::deque<std::function<void()>> jobs_;   // for the worker
  std::deque<std::function<void()>> tasks_;  // for the window's thread
  HWND window_ = nullptr;
  bool wakePosted_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tarnlink::win32dlg
