/*
 * Starts benchmark child processes with a piped stdout and extra environment entries, reads their
 * output line by line against a deadline, and reaps them with their exit status, CPU time and peak
 * memory. ChildProcess owns the pid and the read end of the pipe. Wait hands the pid over to
 * WaitChild, and the destructor kills and reaps any child that was never waited for.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace tarnlink::bench {

long PeakRssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the spaces after the field name and stops at " kB", so the value is already in
    // KiB.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

ChildEnd WaitChild(pid_t pid, double timeoutSeconds) {
  ChildEnd end;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  rusage usage{};
  for (;;) {
    // WNOHANG plus a 2 ms sleep lets the loop check the deadline instead of blocking in wait4.
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return end;
    // SIGKILL is sent only once. The loop then keeps waiting until the child is reaped, so a
    // timed-out end still carries its resource usage.
    if (std::chrono::steady_clock::now() >= deadline && !end.timedOut) {
      end.timedOut = true;
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  end.maxRssKiB = usage.ru_maxrss;
  // Seconds and microseconds are summed separately. A microsecond sum above 1e6 is still correct
  // after the division.
  end.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(status)) {
    end.exited = true;
    end.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Reaping here keeps the killed child from staying a zombie. After Wait, pid_ is -1 and this
    // is skipped.
    WaitChild(pid_, 5);
  }
  if (outFd_ >= 0) close(outFd_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  int out[2];
  // With O_CLOEXEC, the child does not keep the pipe's original ends after exec. The dup2 copy on
  // stdout has no such flag, so it survives exec.
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envText;
  // The argument and environment arrays are built before fork, so the child only has to call dup2,
  // execve and _exit.
  for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
  envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> env;
  for (const std::string& e : envText) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    // execve does no PATH search, so argv[0] must be a path. Exit code 127 means the exec failed.
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  // The parent closes its write end so that ReadLine sees end of file once the child's stdout
  // closes.
  close(out[1]);
  outFd_ = out[0];
  return true;
}

bool ChildProcess::ReadLine(std::string& line, double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    const size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{outFd_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the loop's top, where the deadline is checked
    // again.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(outFd_, chunk, sizeof chunk);
    // At end of file, any partial line left without a newline stays in buffered_ and is never
    // returned.
    if (n <= 0) return false;
    buffered_.append(chunk, static_cast<size_t>(n));
  }
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

ChildEnd ChildProcess::Wait(double timeoutSeconds) {
  ChildEnd end = WaitChild(pid_, timeoutSeconds);
  // Clearing pid_ stops the destructor from signalling a pid that may by now belong to another
  // process.
  pid_ = -1;
  return end;
}

}  // namespace tarnlink::bench
