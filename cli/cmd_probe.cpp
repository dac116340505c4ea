// identify, start and erase: the commands that need nothing but the probe.
#include <cctype>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "app/settings.h"
#include "app/version_text.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "firmware/fw_files.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "loader/loader_codes.h"

namespace tarnlink::cli {
namespace {

// Bytes that the whole-flash erase clears: seven 8 KB and sixty-one 64 KB sectors.
constexpr uint64_t kEraseFlashBytes = 7 * 0x2000 + 61 * 0x10000;

bool AnsweredYes(std::istream& in) {
  std::string answer;
  if (!std::getline(in, answer)) return false;
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

}  // namespace

int ConnectProbe(CommandContext& context, ProbeSession& session) {
  const ChannelResolution channel = ResolveChannel(context.options, LoadSetupSettings());
  if (!channel.error.empty()) {
    context.io.err << "tarnlink-cli: " << channel.error << '\n';
    return kExitUsage;
  }
  return session.Connect(channel.choice, context.options.attempts, context.status, context.io.err);
}

int RunIdentify(CommandContext& context) {
  ProbeSession session;
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  const ProbeIdentity& id = session.Identity();
  const uint16_t newest = FwFindNewest(kFirmwareId);
  context.io.out << "Loader Version: " << VersionText(id.loaderVersion) << '\n'
                 << "Loaded Version: " << VersionText(id.firmwareVersion) << '\n'
                 << "Newest Version: " << VersionText(newest) << '\n'
                 << "SN: " << id.serialNumber << '\n'
                 << "MAC: " << MacAddressText(id.serialNumber) << '\n';
  return kExitOk;
}

int RunStart(CommandContext& context) {
  ProbeSession session;
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  if (session.Identity().firmwareVersion == 0)
    context.io.err << "tarnlink-cli: note: the probe reports no valid firmware; it may stay in its loader.\n";
  context.status.SetText("Starting firmware please wait....");
  const int result = LdrStartFirmware();
  if (result != 0) {
    context.io.err << "tarnlink-cli: starting the firmware failed: " << ResultText(result) << '\n';
    return kExitFailed;
  }
  context.io.out << "Firmware " << VersionText(session.Identity().firmwareVersion) << " started\n";
  return kExitOk;
}

int RunErase(CommandContext& context) {
  ProbeSession session;
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  if (!context.options.yes) {
    context.status.Finish();
    context.io.err << "Erase/Check Flash? (probe SN " << session.Identity().serialNumber
                   << "; firmware and setup data are erased) [y/N] " << std::flush;
    if (!AnsweredYes(context.io.in)) {
      context.io.err << "\nNothing erased. Pass --yes to erase without asking.\n";
      return kExitNotConfirmed;
    }
  }
  context.status.SetWorkBytes("Erasing Flash ...", kEraseFlashBytes);
  context.status.SetText("Erasing Flash ...");
  uint16_t crc = 0;
  const int result = LdrEraseFlash(context.status, crc);
  if (result == kIllegalData) {
    context.status.SetText("Illegal data in boot/loader sectors detected!");
    context.io.err << "  The boot or loader sectors hold data beyond their code; this probe's loader area is not clean.\n";
    return kExitFailed;
  }
  if (result != 0) {
    context.status.SetText("Erasing Flash failed!");
    context.io.err << "  " << ResultText(result) << '\n';
    return kExitFailed;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", crc);
  context.status.Finish();
  context.io.out << "Erasing Flash passed! (CRC=" << crc << ")\n"
                 << "CRC: " << crc << " " << hex << '\n';
  return kExitOk;
}

}  // namespace tarnlink::cli
