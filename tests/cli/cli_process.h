#pragma once
// Runs the built tarnlink-cli as a child process, the way a script runs it: arguments, an
// environment, text on standard input; collects its exit status and both output streams.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarnlink::testing {

struct CliRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
  std::string All() const { return out + err; }
};

struct CliEnv {
  // Variables set (or, with an empty value, removed) on top of this process's environment.
  std::map<std::string, std::string> vars;
  std::string input;             // standard input; closed after it
  std::filesystem::path binary;  // empty: the tarnlink-cli of this build
};

CliRun RunCliProcess(const std::vector<std::string>& args, const CliEnv& env = {});

// The tarnlink-cli of this build.
std::filesystem::path CliBinary();

}  // namespace tarnlink::testing
