#pragma once
// The command line of tarnix-sim, turned into a probe configuration and the media to serve.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_probe.h"

namespace tarnlink::sim {

struct SimOptions {
  ProbeConfig config;
  bool udp = false;
  std::string udpAddress = "127.0.0.1";
  uint16_t udpPort = 2001;
  bool pty = false;
  int comNumber = 0;
  bool help = false;
};

// Parses the arguments after the program name. False with a reason on the first bad one.
// Without --udp and --pty the probe serves UDP at 127.0.0.1:2001.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* options, std::string* error);

// The --help text: every option, its default and every fault.
std::string SimHelpText();

}  // namespace tarnlink::sim
