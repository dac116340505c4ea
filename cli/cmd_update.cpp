// update [FILE]: program a firmware file, optionally read it back and compare.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "firmware/fw_files.h"
#include "firmware/program.h"
#include "ops/firmware_scan.h"
#include "ops/operator_texts.h"
#include "ops/probe_ops.h"
#include "ops/version_text.h"
#include "platform/path_text.h"

namespace tarnlink::cli {
namespace {

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The firmware file to program: the one named, else the newest beside the tool.
bool ChooseFile(CommandContext& context, std::filesystem::path& path) {
  if (!context.options.operands.empty()) {
    path = PathFromUtf8(context.options.operands.front());
    return true;
  }
  const uint16_t newest = FwFindNewest(kFirmwareId);
  path = FwFilePath(kFirmwareId, newest);
  if (!path.empty()) return true;
  if (newest == 0) {
    context.io.err << "tarnlink-cli: no firmware file " << kFirmwareId << ".ddd lies beside the tool.\n"
                   << "  Next step: put the firmware file beside tarnlink-cli, or name it: update FILE.\n";
  } else {
    context.io.err
        << "tarnlink-cli: the newest firmware file beside the tool has version " << newest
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

}  // namespace

int RunUpdate(CommandContext& context) {
  const Options& options = context.options;
  std::filesystem::path path;
  if (!ChooseFile(context, path)) return kExitInvalidFile;
  const std::string name = Utf8FromPath(path);

  // The whole file is checked before anything is erased, so a bad file never costs the probe
  // its firmware.
  const FirmwareScan scan = ScanFirmwareFile(path);
  if (!scan.Acceptable()) {
    context.report.file = name;
    context.report.fields.Set("file", name).Set("problem", scan.Problem());
    context.report.code = kInvalidFirmwareFile;
    context.status.SetText(kInvalidFirmwareFileText);
    context.io.err << "  " << name << ": " << scan.Problem() << ".\n"
                   << "  Next step: 'tarnlink-cli info " << name << "' shows the file in detail.\n";
    return kExitInvalidFile;
  }
  const uint16_t fileVersion = FileVersion(scan);
  context.report.file = name;
  context.report.fileVersion = fileVersion;
  context.report.fields.Set("file", name).Set("fileVersion", VersionText(fileVersion));

  ProbeSession session(context.probe);
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  const uint16_t loaded = session.Identity().loadedVersion;
  context.status.Finish();
  context.io.err << "File " << name << ": version " << VersionText(fileVersion) << ", " << scan.dataBytes
                 << " bytes in " << scan.blocks.size() << " blocks; probe holds " << VersionText(loaded)
                 << ".\n";

  const bool upToDate = !options.force && fileVersion != 0 && fileVersion == loaded;
  if (options.dryRun) {
    context.report.fields.Set("dryRun", upToDate ? "nothing to program" : "would program");
    context.io.out << (upToDate
                           ? "Dry run: the probe already holds this version; update would program nothing"
                           : "Dry run: update would erase the firmware region and program the file")
                   << ". Nothing was written.\n";
    return kExitOk;
  }

  if (upToDate) {
    context.io.err << "The probe already holds version " << VersionText(loaded)
                   << "; nothing to program (--force programs it again).\n";
  } else {
    // The old image is saved before anything is erased; when it cannot be saved, nothing is.
    if (options.backup) {
      if (const int status = SaveBackup(context, session, *options.backup, false, false); status != kExitOk) {
        context.io.err << "  Nothing was erased.\n";
        return status;
      }
    }
    // Programming counts file bytes; its rate is shown in the data bytes they carry.
    context.status.SetPhaseBytes(ProgressPhase::kProgramFirmware, scan.dataBytes);
  }
  UpdateRequest request;
  request.file = path;
  request.program = !upToDate;
  request.verify = options.verify;
  request.scan = &scan;
  const UpdateResult result = OpUpdate(session.Context(), context.status, request, session.Identity());
  context.report.code = result.code;
  context.report.fields.Set("programmed", !upToDate);
  // A failed update leaves no firmware the probe vouches for; a passed one, what it reports now.
  context.report.versionAfter = result.Passed() ? result.identity.loadedVersion : 0;
  switch (result.failedStage) {
    case UpdateStage::kNone:
      break;
    case UpdateStage::kProgram:
      context.status.SetText(result.messageText);
      context.status.SetText(result.statusText);
      context.io.err << "  " << ResultText(result.code) << '\n';
      if (result.code == kInvalidFirmwareFile)
        // The file passed its check above, so the header the probe holds now is not the file's.
        context.io.err << "  The image header read back from the probe fails the check, or the file changed "
                          "meanwhile.\n";
      return kExitFailed;
    case UpdateStage::kVerify:
      if (result.differingBytes == 0) {
        context.io.err << "  Reading " << Hex(result.readFailedAddress, 8)
                       << " back failed: " << ResultText(result.code) << '\n';
      } else {
        context.io.err
            << "  " << result.differingBytes
            << (result.differingBytes == 1 ? " byte differs" : " bytes differ")
            << " from the file, the first at " << Hex(result.firstDifferenceAddress, 8) << " (flash "
            << Hex(result.firstDifferenceFlash, 2) << ", file " << Hex(result.firstDifferenceFile, 2)
            << ").\n"
            << "  The image was not marked valid, so the probe will not start it.\n"
            << "  Next step: run update again; if it still differs, the probe's flash may be worn.\n";
      }
      context.status.SetText(result.statusText);
      return kExitFailed;
    case UpdateStage::kIdentify:
      context.status.SetText(result.statusText);
      context.io.err << "  Identifying the probe after programming failed: " << ResultText(result.code)
                     << '\n';
      return kExitFailed;
  }
  session.Learned(result.identity);
  context.status.Finish();
  context.report.resultText = result.statusText;
  context.io.out << result.statusText << '\n'
                 << "Loaded Version: " << VersionText(session.Identity().loadedVersion) << '\n';
  context.report.fields.Set("loadedVersion", VersionText(session.Identity().loadedVersion));
  if (fileVersion != 0 && session.Identity().loadedVersion != fileVersion)
    context.io.err << "tarnlink-cli: note: the probe reports version "
                   << VersionText(session.Identity().loadedVersion) << ", the file is version "
                   << VersionText(fileVersion) << ".\n";
  return kExitOk;
}

}  // namespace tarnlink::cli
