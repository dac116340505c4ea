// update [FILE]: program a firmware file, optionally read it back and compare.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "app/version_text.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/firmware_scan.h"
#include "cli/result_text.h"
#include "firmware/fw_files.h"
#include "firmware/program.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"

namespace tarnlink::cli {
namespace {

constexpr char kVerifyLabel[] = "Verifying Flash ...";
constexpr uint16_t kReadBackBytes = 1024;

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The firmware file to program: the one named, else the newest beside the tool.
bool ChooseFile(CommandContext& context, std::filesystem::path& path) {
  if (!context.options.operands.empty()) {
    path = context.options.operands.front();
    return true;
  }
  const uint16_t newest = FwFindNewest(kFirmwareId);
  path = FwFilePath(kFirmwareId, newest);
  if (!path.empty()) return true;
  if (newest == 0) {
    context.io.err << "tarnlink-cli: no firmware file " << kFirmwareId << ".ddd lies beside the tool.\n"
                   << "  Next step: put the firmware file beside tarnlink-cli, or name it: update FILE.\n";
  } else {
    context.io.err << "tarnlink-cli: the newest firmware file beside the tool has version " << newest
                   << ", outside 1 to 255.\n  Next step: remove it, or name the file to program: update FILE.\n";
  }
  return false;
}

// The version a file holds: from its name when it carries one, else from its image header.
uint16_t FileVersion(const FirmwareScan& scan) {
  if (scan.nameVersion != 0) return scan.nameVersion;
  const uint16_t headerVersion =
      static_cast<uint16_t>((scan.header[kImageVersionOffset] << 8) | scan.header[kImageVersionOffset + 1]);
  return headerVersion <= 255 ? headerVersion : 0;
}

// Reads every byte the file programmed back from the probe and compares it with what programming
// that file into erased flash leaves there. Returns an exit status.
int VerifyFlash(CommandContext& context, const FirmwareScan& scan) {
  const std::vector<FlashSegment> expected = ExpectedFlash(scan.blocks);
  uint64_t total = 0;
  for (const auto& segment : expected) total += segment.bytes.size();
  context.status.SetWorkBytes(kVerifyLabel, total);
  context.status.SetText(kVerifyLabel);
  uint64_t done = 0;
  uint64_t differing = 0;
  std::string first;
  uint8_t flash[kReadBackBytes];
  for (const auto& segment : expected) {
    for (size_t offset = 0; offset < segment.bytes.size(); offset += kReadBackBytes) {
      const auto length = static_cast<uint16_t>(std::min<size_t>(kReadBackBytes, segment.bytes.size() - offset));
      const uint32_t address = segment.address + static_cast<uint32_t>(offset);
      const int result = LdrReadMemory(address, length, flash);
      if (result != 0) {
        context.status.SetText("Verifying Flash ... failed!");
        context.io.err << "  Reading " << Hex(address, 8) << " back failed: " << ResultText(result) << '\n';
        return kExitFailed;
      }
      for (uint16_t i = 0; i < length; ++i) {
        if (flash[i] == segment.bytes[offset + i]) continue;
        if (differing++ == 0)
          first = Hex(address + i, 8) + " (flash " + Hex(flash[i], 2) + ", file " + Hex(segment.bytes[offset + i], 2) + ")";
      }
      done += length;
      context.status.Progress(ProgressPhase::kVerifyFlash, done, total);
    }
  }
  if (differing != 0) {
    context.status.SetText("Verifying Flash ... failed!");
    context.io.err << "  " << differing << (differing == 1 ? " byte differs" : " bytes differ")
                   << " from the file, the first at " << first << ".\n"
                   << "  Next step: run update again; if it still differs, the probe's flash may be worn.\n";
    return kExitFailed;
  }
  context.status.SetText("Verifying Flash ... passed!");
  return kExitOk;
}

}  // namespace

int RunUpdate(CommandContext& context) {
  const Options& options = context.options;
  std::filesystem::path path;
  if (!ChooseFile(context, path)) return kExitInvalidFile;

  // The whole file is checked before anything is erased, so a bad file never costs the probe
  // its firmware.
  const FirmwareScan scan = ScanFirmwareFile(path);
  if (!scan.Acceptable()) {
    context.status.SetText("Invalid Firmware File!");
    context.io.err << "  " << path.string() << ": " << scan.Problem() << ".\n"
                   << "  Next step: 'tarnlink-cli info " << path.string() << "' shows the file in detail.\n";
    return kExitInvalidFile;
  }
  const uint16_t fileVersion = FileVersion(scan);

  ProbeSession session;
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  const uint16_t loaded = session.Identity().firmwareVersion;
  context.status.Finish();
  context.io.err << "File " << path.string() << ": version " << VersionText(fileVersion) << ", "
                 << scan.dataBytes << " bytes in " << scan.blocks.size() << " blocks; probe holds "
                 << VersionText(loaded) << ".\n";

  const bool upToDate = !options.force && fileVersion != 0 && fileVersion == loaded;
  if (options.dryRun) {
    context.io.out << (upToDate ? "Dry run: the probe already holds this version; update would program nothing"
                                : "Dry run: update would erase the firmware region and program the file")
                   << ". Nothing was written.\n";
    return kExitOk;
  }

  if (upToDate) {
    context.io.err << "The probe already holds version " << VersionText(loaded)
                   << "; nothing to program (--force programs it again).\n";
  } else {
    context.status.SetWorkBytes("Erasing Firmware ...", 16 * 0x10000);
    context.status.SetWorkBytes("Firmware: Programming Flash ...", scan.dataBytes);
    const int result = FwProgramPath(path, context.status);
    if (result != 0) {
      context.status.SetText("Firmware update failed!");
      context.status.SetText("Updating firmware failed!");
      context.io.err << "  " << ResultText(result) << '\n';
      if (result == kInvalidFirmwareFile)
        // The file passed its check above, so the header the probe holds now is not the file's.
        context.io.err << "  The image header read back from the probe fails the check, or the file changed meanwhile.\n";
      return kExitFailed;
    }
  }
  if (options.verify) {
    if (const int status = VerifyFlash(context, scan); status != kExitOk) {
      context.status.SetText("Updating firmware failed!");
      return status;
    }
  }
  if (const int result = session.Reidentify(); result != 0) {
    context.status.SetText("Updating firmware failed!");
    context.io.err << "  Identifying the probe after programming failed: " << ResultText(result) << '\n';
    return kExitFailed;
  }
  context.status.Finish();
  context.io.out << "Updating firmware passed!\n"
                 << "Loaded Version: " << VersionText(session.Identity().firmwareVersion) << '\n';
  if (fileVersion != 0 && session.Identity().firmwareVersion != fileVersion)
    context.io.err << "tarnlink-cli: note: the probe reports version " << VersionText(session.Identity().firmwareVersion)
                   << ", the file is version " << VersionText(fileVersion) << ".\n";
  return kExitOk;
}

}  // namespace tarnlink::cli
