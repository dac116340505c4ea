// tarnix-sim: the simulated TARNIX probe as a process, for trying the tool without a probe on
// the desk, for scripts/run and for the benchmarks.
#include <signal.h>

#include <cstdio>
#include <iostream>

#include "sim/sim_options.h"
#include "sim/sim_probe.h"

namespace {

// A zero command letter prints as '-'.
void PrintCounters(const tarnlink::sim::Counters& c) {
  std::cerr << "tarnix-sim: " << c.transmissions << " requests (";
  for (const auto& [letter, count] : c.requests) std::cerr << ' ' << (letter ? letter : '-') << '=' << count;
  std::cerr << " ), " << c.duplicates << " repeated, " << c.noticesSent << " notices, " << c.syncFrames
            << " syncs, " << c.speedChanges << " speed changes, " << c.requestsDropped << " requests and "
            << c.repliesDropped << " replies dropped, " << c.framesIgnored << " frames ignored, "
            << c.noiseBytes << " noise bytes\n";
}

}  // namespace

// Exit codes are 2 for bad options, 1 when a medium cannot be started, and 0 after SIGINT or
// SIGTERM.
int main(int argc, char** argv) {
  using namespace tarnlink::sim;
  SimOptions options;
  std::string error;
  if (!ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::cerr << "tarnix-sim: " << error << '\n';
    return 2;
  }
  if (options.help) {
    std::cout << SimHelpText();
    return 0;
  }
  // The std::endl flushes each line, so a reader of the pipe sees it at once.
  options.config.log = [](const std::string& line) { std::cerr << "tarnix-sim: " << line << std::endl; };

  // The signals are taken by sigwait below; the probe's thread must never see them.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  // This must run before any Start, because a new thread inherits the mask of the thread that
  // creates it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SimProbe probe(options.config);
  if (options.udp) {
    if (!probe.StartUdp(options.udpAddress, options.udpPort)) {
      std::cerr << "tarnix-sim: " << probe.LastError() << '\n';
      return 1;
    }
    // Each ready line is flushed, so a script waiting on standard output learns the address or
    // device path before any tool connects.
    std::cout << "udp " << options.udpAddress << ':' << options.udpPort << std::endl;
  }
  if (options.pty) {
    const std::string path = probe.StartPty(options.comNumber);
    if (path.empty()) {
      std::cerr << "tarnix-sim: " << probe.LastError() << '\n';
      return 1;
    }
    std::cout << "pty " << path << std::endl;
    if (options.comNumber > 0) std::cout << "com COM" << options.comNumber << ' ' << path << std::endl;
  }

  for (;;) {
    int signal = 0;
    // SIGHUP sends the probe back to the loader and keeps serving; SIGINT and SIGTERM leave the
    // loop.
    if (sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGHUP) {
      probe.ResetLoader();
      if (options.config.verbose) std::cerr << "tarnix-sim: reset into the loader" << std::endl;
      continue;
    }
    break;
  }
  probe.Stop();
  if (options.config.verbose) PrintCounters(probe.GetCounters());
  return 0;
}
