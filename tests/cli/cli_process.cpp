/*
 * Starts the CLI binary with posix_spawn and connects pipes to its standard input, output and
 * error. It writes the given input and closes that pipe, then reads both outputs with poll until
 * each reaches end of file or no output arrives for 60 seconds. The exit status comes from waitpid
 * once reading stops. Environment builds the child's environment and Pointers turns the argument
 * and environment strings into the null-ended arrays posix_spawn takes.
 */
#include "tests/cli/cli_process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstring>

extern char** environ;

namespace tarnlink::testing {
namespace {

std::vector<std::string> Environment(const std::map<std::string, std::string>& vars) {
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // An entry without '=' gives npos, so the whole entry counts as its name; a name listed in
    // vars is dropped here whatever its value, which lets an empty value remove it.
    const std::string name = entry.substr(0, entry.find('='));
    if (!vars.count(name)) result.push_back(entry);
  }
  for (const auto& [name, value] : vars)
    if (!value.empty()) result.push_back(name + "=" + value);
  return result;
}

// The pointers point into the strings of texts, so texts must outlive the result and must not be
// resized while it is used.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::filesystem::path CliBinary() { return TARNLINK_CLI_PATH; }

CliRun RunCliProcess(const std::vector<std::string>& args, const CliEnv& env) {
  CliRun run;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The child keeps only descriptors 0, 1 and 2; if it kept a write end of out or err, the
  // parent's reads would not reach end of file after the child exits.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);

  const std::string binary = env.binary.empty() ? CliBinary().string() : env.binary.string();
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = Environment(env.vars);
  auto argvPointers = Pointers(argv);
  auto envPointers = Pointers(envp);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, binary.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends for the same reason: its own copies of the write ends would
  // keep its reads from ever ending.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << binary << ": " << std::strerror(spawned);
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return run;
  }
  // The input is small; the child reads it at most once, so a failed write only means it exited.
  if (!env.input.empty()) {
    [[maybe_unused]] const ssize_t written = write(in[1], env.input.data(), env.input.size());
  }
  close(in[1]);

  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    // A zero return is the timeout and a negative one an error; both kill the child so that
    // waitpid below cannot block.
    if (poll(fds, 2, 60000) <= 0) {
      ADD_FAILURE() << "tarnlink-cli gave no output for 60 s";
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is accepted too, because a closed pipe may report only hangup; the read then
      // returns 0 and the stream is closed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A child ended by a signal, including the SIGKILL above, reports -1.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return run;
}

}  // namespace tarnlink::testing
