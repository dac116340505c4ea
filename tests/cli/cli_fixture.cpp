/*
 * Builds inputs that the tarnlink-cli tests share. It makes firmware file text from mkfw images, a
 * copy of such text with one more S3 record, a per-user settings file written by hand, and
 * per-letter request counts read from a simulated probe. Each function works only from its
 * arguments, and no state is kept between calls.
 */
#include "tests/cli/cli_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "firmware/program.h"
#include "tools/mkfw.h"

namespace tarnlink::testing {

std::string FirmwareText(uint16_t version, uint32_t imageBytes, uint32_t seed) {
  mkfw::ImageOptions options;
  options.version = version;
  options.imageBytes = imageBytes;
  options.seed = seed;
  const auto image = mkfw::MakeFirmwareImage(options);
  return SrecFileText(image, options.flashAddress, SrecFormat{}, "cli test firmware", kMinFirmwareFileBytes);
}

std::string WithExtraRecord(const std::string& fileText, uint32_t address, const std::string& dataHex) {
  std::vector<uint8_t> data;
  // Two hex characters make one byte, so "0A1F" gives 0x0A, 0x1F. An odd last character is
  // dropped.
  for (size_t i = 0; i + 1 < dataHex.size(); i += 2)
    data.push_back(static_cast<uint8_t>(std::stoi(dataHex.substr(i, 2), nullptr, 16)));
  const std::string record = SrecRecord(3, address, data, SrecLineEnd::kCrLf);
  // The end record is the last line; the new record goes just before it.
  const size_t lastLine = fileText.rfind('\n', fileText.size() - 2) + 1;
  return fileText.substr(0, lastLine) + record + fileText.substr(lastLine);
}

void WriteStoredSettings(const std::filesystem::path& configHome,
                         const std::map<std::string, std::string>& values) {
  const std::filesystem::path dir = configHome / "Korvane";
  std::filesystem::create_directories(dir);
  std::ofstream file(dir / "Tarnlink.conf", std::ios::trunc);
  // The space in the section name is written as %20, the form QSettings uses in this file.
  file << "[Setup%20Revuda-DUZ]\n";
  for (const auto& [name, value] : values) file << name << "=" << value << "\n";
  ASSERT_TRUE(file.flush());
}

uint64_t Requests(const sim::SimProbe& probe, char letter) {
  const auto counters = probe.GetCounters();
  const auto it = counters.requests.find(letter);
  // A letter the probe never received counts as 0.
  return it == counters.requests.end() ? 0 : it->second;
}

}  // namespace tarnlink::testing
