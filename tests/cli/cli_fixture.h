#pragma once
// What the tarnlink-cli tests share: firmware files, the dialog's stored settings in a temporary
// XDG_CONFIG_HOME, and request counts of the simulated probe.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "firmware/fw_files.h"
#include "ops/probe_ops.h"
#include "sim/sim_probe.h"
#include "testkit/link_under_test.h"
#include "testkit/temp_dir.h"
#include "tests/cli/cli_process.h"

namespace tarnlink::testing {

// A valid firmware file's text: an image of imageBytes (header included) for the firmware
// region, as S3 records, padded to the smallest size the tool programs.
std::string FirmwareText(uint16_t version, uint32_t imageBytes = 48 * 1024, uint32_t seed = 1);

// The same file with one more data record (S3, with a correct checksum) placed before its end
// record.
std::string WithExtraRecord(const std::string& fileText, uint32_t address, const std::string& dataHex);

// Writes the dialog's stored settings (value name to value) under configHome.
void WriteStoredSettings(const std::filesystem::path& configHome,
                         const std::map<std::string, std::string>& values);

// Requests the probe received with this command letter, duplicates included.
uint64_t Requests(const sim::SimProbe& probe, char letter);

// An environment with an empty temporary XDG_CONFIG_HOME: no stored settings, no device map; and
// a temporary XDG_DATA_HOME, so that no per-user firmware file of the machine's user counts.
class IsolatedConfig {
 public:
  const std::filesystem::path& home() const { return dir_.path(); }
  std::filesystem::path dataHome() const { return dir_ / "data"; }
  CliEnv Env(std::string input = {}) const {
    CliEnv env;
    env.vars["XDG_CONFIG_HOME"] = dir_.path().string();
    env.vars["XDG_DATA_HOME"] = dataHome().string();
    env.input = std::move(input);
    return env;
  }

 private:
  TempDir dir_;
};

// What an in-process run of the tool works through, as its main builds it: a link, loader and
// firmware reader of the test's own, with firmware files beside the test program.
struct InProcessProbe {
  LinkUnderTest parts;
  ProbeContext context{parts.link_, parts.loader_, parts.reader_, {FwToolDirectory()}};
};

}  // namespace tarnlink::testing
