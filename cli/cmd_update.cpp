// update [FILE]: program a firmware file, optionally read it back and compare.
#include <algorithm>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "firmware/fw_files.h"
#include "firmware/hex_text.h"
#include "firmware/program.h"
#include "ops/firmware_scan.h"
#include "ops/operator_texts.h"
#include "ops/probe_ops.h"
#include "ops/version_text.h"
#include "platform/path_text.h"

namespace tarnlink::cli {
namespace {

// The firmware file to program: the one named, else the newest beside the tool or in the per-user
// folder, as the search found it there.
bool ChooseFile(CommandContext& context, std::filesystem::path& path) {
  if (!context.options.operands.empty()) {
    path = PathFromUtf8(context.options.operands.front());
    return true;
  }
  const FwNewestFile found = FwFindNewestFile(context.probe.firmwareDirectories, kFirmwareId);
  const uint16_t newest = found.version;
  path = found.path;
  if (!path.empty()) return true;
  context.report.code = kInvalidFirmwareFile;
  if (newest == 0) {
    // Both places searched are named, so the operator knows where a file would have been found.
    const auto& folders = context.probe.firmwareDirectories;
    const std::string userFolder = folders.size() > 1 ? Utf8FromPath(folders[1]) : std::string();
    Refused(context, kExitInvalidFile,
            std::string("no firmware file ") + kFirmwareId + ".ddd lies beside the tool" +
                (userFolder.empty() ? "" : " or in " + userFolder) + ".");
    context.io.err << "  Next step: put the firmware file "
                   << (userFolder.empty() ? "beside tarnlink-cli" : "in " + userFolder)
                   << ", or name it: update FILE.\n";
  } else {
    Refused(context, kExitInvalidFile,
            "the newest firmware file found has version " + std::to_string(newest) + ", outside 1 to 255.");
    context.io.err << "  Next step: remove it, or name the file to program: update FILE.\n";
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

// The whole file is checked before anything is erased, so a bad file never costs the probe its
// firmware. Returns false (and says why) for a file that cannot be programmed.
bool CheckFile(CommandContext& context, const std::string& name, const FirmwareScan& scan) {
  context.report.file = name;
  context.report.fields.Set("file", name);
  if (!scan.Acceptable()) {
    context.report.fields.Set("problem", scan.Problem());
    context.report.code = kInvalidFirmwareFile;
    context.status.SetText(kInvalidFirmwareFileText);
    context.io.err << "  " << name << ": " << scan.Problem() << ".\n"
                   << "  Next step: 'tarnlink-cli info " << name << "' shows the file in detail.\n";
    return false;
  }
  const uint16_t fileVersion = FileVersion(scan);
  context.report.fileVersion = fileVersion;
  context.report.fields.Set("fileVersion", VersionText(fileVersion));
  return true;
}

int DryRun(CommandContext& context, bool upToDate) {
  context.report.fields.Set("dryRun", upToDate ? "nothing to program" : "would program");
  context.report.resultText =
      std::string(upToDate ? "Dry run: the probe already holds this version; update would program nothing"
                           : "Dry run: update would erase the firmware region and program the file") +
      ". Nothing was written.";
  context.io.out << context.report.resultText << '\n';
  return kExitOk;
}

// What a failed stage of the update says beside its status texts.
int Failed(CommandContext& context, const UpdateResult& result) {
  switch (result.failedStage) {
    case UpdateStage::kNone:
      break;
    case UpdateStage::kProgram:
      context.status.SetText(result.messageText);
      context.status.SetText(result.statusText);
      context.io.err << "  " << ResultText(result.code) << '\n';
      if (result.code == kInvalidFirmwareFile)
        // The blocks programmed are the ones checked above, so the header the probe holds now is
        // not the one the file gave.
        context.io.err << "  The image header read back from the probe fails the check.\n";
      break;
    case UpdateStage::kVerify:
      if (result.differingBytes == 0) {
        context.io.err << "  Reading " << HexText(result.readFailedAddress, 8)
                       << " back failed: " << ResultText(result.code) << '\n';
      } else {
        context.io.err
            << "  " << result.differingBytes
            << (result.differingBytes == 1 ? " byte differs" : " bytes differ")
            << " from the file, the first at " << HexText(result.firstDifferenceAddress, 8) << " (flash "
            << HexText(result.firstDifferenceFlash, 2) << ", file " << HexText(result.firstDifferenceFile, 2)
            << ").\n"
            << "  The image was not marked valid, so the probe will not start it.\n"
            << "  Next step: run update again; if it still differs, the probe's flash may be worn.\n";
      }
      context.status.SetText(result.statusText);
      break;
    case UpdateStage::kIdentify:
      context.status.SetText(result.statusText);
      context.io.err << "  Identifying the probe after programming failed: " << ResultText(result.code)
                     << '\n';
      break;
  }
  return kExitFailed;
}

// The outcome of an update that passed: programmed, or nothing to program.
int Passed(CommandContext& context, const UpdateResult& result, bool programmed, uint16_t fileVersion) {
  const uint16_t loaded = result.identity.loadedVersion;
  context.status.Finish();
  // With nothing programmed the loader's "passed" would claim work that was not done.
  const std::string resultText = programmed ? result.statusText
                                            : "The probe already holds " + VersionText(loaded) +
                                                  "; nothing programmed, --force programs it again";
  context.report.resultText = resultText;
  context.io.out << resultText << '\n' << "Loaded Version: " << VersionText(loaded) << '\n';
  context.report.fields.Set("loadedVersion", VersionText(loaded));
  if (fileVersion != 0 && loaded != fileVersion)
    context.io.err << "tarnlink-cli: note: the probe reports version " << VersionText(loaded)
                   << ", the file is version " << VersionText(fileVersion) << ".\n";
  return kExitOk;
}

}  // namespace

int RunUpdate(CommandContext& context) {
  const Options& options = context.options;
  std::filesystem::path path;
  if (!ChooseFile(context, path)) return kExitInvalidFile;
  const std::string name = Utf8FromPath(path);
  const FirmwareScan scan = ScanFirmwareFile(context.probe.reader, path);
  if (!CheckFile(context, name, scan)) return kExitInvalidFile;
  const uint16_t fileVersion = *context.report.fileVersion;

  ProbeSession session(context.probe);
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  const uint16_t loaded = session.Identity().loadedVersion;
  context.status.Finish();
  context.io.err << "File " << name << ": version " << VersionText(fileVersion) << ", " << scan.dataBytes
                 << " bytes in " << scan.blocks.size() << " blocks; probe holds " << VersionText(loaded)
                 << ".\n";

  const bool upToDate = !NeedsProgramming({.fileVersion = fileVersion,
                                           .fileVersionKnown = fileVersion != 0,
                                           .loadedVersion = loaded,
                                           .force = options.force});
  if (options.dryRun) return DryRun(context, upToDate);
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
  // Programmed means an image went in and the update passed; a failed one programmed nothing usable.
  context.report.fields.Set("programmed", !upToDate && result.Passed());
  // A failed update leaves no firmware the probe vouches for; a passed one, what it reports now.
  context.report.versionAfter = result.Passed() ? result.identity.loadedVersion : 0;
  if (!result.Passed()) return Failed(context, result);
  session.Learned(result.identity);
  return Passed(context, result, !upToDate, fileVersion);
}

}  // namespace tarnlink::cli
