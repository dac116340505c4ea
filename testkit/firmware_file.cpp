/*
 * Builds the image from options, writes it as S-records padded to kMinFirmwareFileBytes, and names
 * the file kFirmwareId plus the version in three digits, so version 7 gets the suffix .007.
 */
#include "testkit/firmware_file.h"

#include <cstdio>
#include <string>

#include "firmware/fw_files.h"
#include "firmware/program.h"
#include "firmware/srec_write.h"

namespace tarnlink::testing {

std::filesystem::path WriteFirmwareFile(const TempDir& folder, const mkfw::ImageOptions& options) {
  const auto image = mkfw::MakeFirmwareImage(options);
  const std::string text =
      SrecFileText(image, options.flashAddress, SrecFormat{}, "test firmware", kMinFirmwareFileBytes);
  char name[16];
  std::snprintf(name, sizeof name, "%s.%03u", kFirmwareId, unsigned{options.version});
  return folder.WriteFile(name, text);
}

}  // namespace tarnlink::testing
