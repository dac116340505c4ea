// backup FILE [--all], and update --backup FILE: the probe's firmware image saved as an S-record
// file that update FILE programs back byte for byte.
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "ops/probe_reads.h"
#include "ops/version_text.h"
#include "platform/path_text.h"

namespace tarnlink::cli {
namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", value);
  return text;
}

// Writes beside the target and renames it over, so that a half-written backup never stands
// under the name the operator gave.
bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush()) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) std::filesystem::remove(partial, error);
  return !error;
}

}  // namespace

int SaveBackup(CommandContext& context, ProbeSession& session, const std::string& file, bool wholeRegion,
               bool requireImage) {
  const ReadFirmwareResult firmware = OpReadFirmware(session.Context(), context.status, wholeRegion);
  context.status.Finish();
  if (!firmware.Passed()) {
    context.io.err << "tarnlink-cli: reading the firmware region failed at "
                   << Hex(firmware.readFailedAddress) << ": " << ResultText(firmware.code)
                   << "\n  Nothing was saved.\n";
    return kExitFailed;
  }
  if (!firmware.marked) {
    context.io.err << "tarnlink-cli: the probe's firmware region holds no marked image; nothing was saved to "
                   << file << ".\n";
    return requireImage ? kExitFailed : kExitOk;
  }
  const std::string header = "tarnlink-cli backup of " + session.Identity().serialNumber + ", version " +
                             VersionText(session.Identity().loadedVersion);
  if (!WriteWhole(PathFromUtf8(file), BackupFileText(firmware, header))) {
    context.io.err << "tarnlink-cli: " << file << " cannot be written; nothing was saved.\n";
    return kExitFailed;
  }
  context.io.err << "Saved " << Hex(firmware.address) << " to "
                 << Hex(firmware.address + static_cast<uint32_t>(firmware.bytes.size()) - 1) << " ("
                 << firmware.bytes.size() << " bytes, version "
                 << VersionText(session.Identity().loadedVersion) << ") to " << file << ".\n";
  return kExitOk;
}

int RunBackup(CommandContext& context) {
  ProbeSession session(context.probe);
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  context.status.Finish();
  const std::string& file = context.options.operands.front();
  const int status = SaveBackup(context, session, file, context.options.all, true);
  if (status == kExitOk) context.io.out << "Backup saved to " << file << '\n';
  return status;
}

}  // namespace tarnlink::cli
