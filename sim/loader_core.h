#pragma once
// The boot loader's commands over the flash: one request payload in, one reply payload out.
// No link, no medium and no faults of the link here; sim_probe.cpp carries the frames.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/flash_model.h"
#include "sim/sim_probe.h"

namespace tarnlink::sim {

// Boot code, probe bytes and loader as a fresh probe holds them; everything else erased.
void FillFactoryFlash(FlashModel& flash, const ProbeConfig& config);

// The firmware version the identity reports: fixed by the configuration, else the version of a
// marked image header at 0x100000, else 0.
uint16_t LoadedFirmwareVersion(const FlashModel& flash, const ProbeConfig& config);

struct LoaderOutcome {
  std::vector<uint8_t> reply;  // never empty
  bool flashChanged = false;
  bool startsFirmware = false;  // 'q': after this reply the loader is gone
  std::string description;      // one line for the verbose log; empty unless config.verbose
};

// Runs one command. Malformed or unknown requests get the reply "?" and change nothing.
LoaderOutcome RunLoaderCommand(std::span<const uint8_t> request, FlashModel& flash,
                               const ProbeConfig& config);

}  // namespace tarnlink::sim
