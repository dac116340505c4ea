// backup FILE [--all], and update --backup FILE: the probe's firmware image saved as an S-record
// file that update FILE programs back byte for byte.
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "firmware/hex_text.h"
#include "ops/probe_reads.h"
#include "ops/version_text.h"
#include "platform/path_text.h"

namespace tarnlink::cli {
namespace {

// Pads addresses to six hex digits, enough for the 0x1FFFFF end of the firmware region.
std::string Hex(uint32_t value) { return HexText(value, 6); }

// Writes beside the target and renames it over, so that a half-written backup never stands
// under the name the operator gave.
bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
  // The temporary is the target name with ".partial" appended; for example, rig.srec becomes
  // rig.srec.partial. It is made in the same directory, so the rename replaces the target in one
  // step.
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    // The inner scope closes the stream before the rename.
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    // A failure to open, write or flush removes the partial file. Errors from that removal are
    // ignored because false is returned either way.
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
  // wholeRegion chooses the whole firmware region over just the image, and progress is drawn
  // through context.status.
  const ReadFirmwareResult firmware = OpReadFirmware(session.Context(), context.status, wholeRegion);
  // The progress line is ended before any error or summary text is written to standard error.
  context.status.Finish();
  if (!firmware.Passed()) {
    context.report.code = firmware.code;
    Refused(context, kExitFailed,
            "reading the firmware region failed at " + Hex(firmware.readFailedAddress) + ": " +
                ResultText(firmware.code));
    context.io.err << "  Nothing was saved.\n";
    return kExitFailed;
  }
  // With no marked image, backup (requireImage true) fails. update --backup only prints a note and
  // returns success.
  if (!firmware.marked) {
    const std::string why =
        "the probe's firmware region holds no marked image; nothing was saved to " + file + ".";
    if (requireImage) return Refused(context, kExitFailed, why);
    context.io.err << "tarnlink-cli: " << why << '\n';
    return kExitOk;
  }
  const std::string header = "tarnlink-cli backup of " + session.Identity().serialNumber + ", version " +
                             VersionText(session.Identity().loadedVersion);
  if (!WriteWhole(PathFromUtf8(file), BackupFileText(firmware, header)))
    return Refused(context, kExitFailed, file + " cannot be written; nothing was saved.");
  // The last address is start plus size minus one; for example, 0x100000 with 0x20000 bytes gives
  // 0x11FFFF.
  context.io.err << "Saved " << Hex(firmware.address) << " to "
                 << Hex(firmware.address + static_cast<uint32_t>(firmware.bytes.size()) - 1) << " ("
                 << firmware.bytes.size() << " bytes, version "
                 << VersionText(session.Identity().loadedVersion) << ") to " << file << ".\n";
  return kExitOk;
}

int RunBackup(CommandContext& context) {
  const std::string& file = context.options.operands.front();
  context.report.file = file;
  context.report.fields.Set("file", file);
  ProbeSession session(context.probe);
  // A failed connection returns ConnectProbe's status unchanged.
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  context.status.Finish();
  // requireImage is true here, so a probe without a marked image makes backup exit 1.
  const int status = SaveBackup(context, session, file, context.options.all, true);
  if (status == kExitOk) {
    context.report.resultText = "Backup saved to " + file;
    context.io.out << context.report.resultText << '\n';
  }
  return status;
}

}  // namespace tarnlink::cli
