#pragma once
// Processes that the benchmarks start and measure: their exit, their peak memory (from wait4's
// resource usage, so it is the child's own figure) and their output lines.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tarnlink::bench {

// The peak resident memory (VmHWM) of a live process, from /proc; 0 when it cannot be read. Unlike
// wait4's maxrss, it counts only the process's own memory image, not the parent's pages that a
// forked child held before it ran its program.
long PeakRssKiB(pid_t pid);

struct ChildEnd {
  bool exited = false;  // by exit, with exitCode; otherwise by signal (or not at all)
  int exitCode = -1;
  int signal = 0;
  bool timedOut = false;  // killed after the wait ran out
  long maxRssKiB = 0;
  double cpuSeconds = 0;  // user and system time of the process (and of children it waited for)
};

// Waits for the process, at most timeoutSeconds (then kills it); collects its resource usage.
ChildEnd WaitChild(pid_t pid, double timeoutSeconds);

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] with the arguments, its standard output on a pipe; extraEnv as NAME=VALUE.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
  // The next line of its standard output, waiting at most timeoutSeconds; false at the end.
  bool ReadLine(std::string& line, double timeoutSeconds);
  void Signal(int signal);
  pid_t pid() const { return pid_; }
  ChildEnd Wait(double timeoutSeconds);

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string buffered_;
};

}  // namespace tarnlink::bench
