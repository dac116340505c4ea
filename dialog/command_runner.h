#pragma once
// How the dialog's commands run: their work on one worker thread, so that the window keeps
// answering while the probe is busy, and everything the work reports, and its end, on the
// window's thread. Each toolkit provides one; tests run the work in place.
#include <exception>
#include <functional>

namespace tarnlink::dialog {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  // Runs work on the worker thread; then, on the window's thread and after every task the work
  // posted, done, or failed with the exception that escaped the work. One command at a time:
  // the next is run only after the last one's end has been delivered.
  virtual void Run(std::function<void()> work, std::function<void()> done,
                   std::function<void(std::exception_ptr)> failed) = 0;
  // Called by the work: runs task on the window's thread, in the order posted.
  virtual void Post(std::function<void()> task) = 0;
};

// Runs a command's work for a runner: the exception that escaped it, or null. An exception must
// not leave the worker thread (it would end the process); the runner hands it to failed instead.
inline std::exception_ptr RunCatching(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace tarnlink::dialog
