// identify, start and erase: the commands that need nothing but the probe.
#include <cctype>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "firmware/fw_files.h"
#include "loader/loader_codes.h"
#include "ops/operator_texts.h"
#include "ops/probe_ops.h"
#include "ops/version_text.h"
#include "platform/path_text.h"
#include "settings/setup_settings.h"

namespace tarnlink::cli {
namespace {

// Reads one line of answer. End of input or a failed read counts as no, so a closed standard input
// never confirms. Case is ignored, so "Y" and "YES" confirm, while an empty line or " y" do not,
// which keeps N as the default.
bool AnsweredYes(std::istream& in) {
  std::string answer;
  if (!std::getline(in, answer)) return false;
  // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
  // which would be undefined.
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

}  // namespace

// Finishes the progress line before the message and copies the text into the report's error, so
// standard error, JSON and log say the same. The status passed in is returned unchanged.
int Refused(CommandContext& context, int exitStatus, const std::string& why) {
  context.status.Finish();
  context.io.err << "tarnlink-cli: " << why << '\n';
  context.report.error = why;
  return exitStatus;
}

int ConnectProbe(CommandContext& context, ProbeSession& session) {
  // Command-line channel options are resolved against the stored settings. A channel that cannot
  // be resolved is a usage error, raised before anything is opened.
  const ChannelResolution channel =
      ResolveChannel(context.options, LoadSetupSettings(context.io.err, "tarnlink-cli"));
  if (!channel.error.empty()) return Refused(context, kExitUsage, channel.error);
  const ChannelChoice& choice = channel.choice;
  // Port number 0 is the network channel, reported as "NETWORK " plus the address; any other
  // number reports its port name.
  context.report.port = choice.portNumber == 0 ? "NETWORK " + choice.address : choice.PortName();
  const int status = session.Connect(choice, context.options.attempts, context.status, context.io.err);
  context.report.code = session.ConnectCode();
  if (status == kExitOk) {
    context.report.before = session.Identity();
    context.report.versionAfter = session.Identity().loadedVersion;
  } else if (context.report.code == 0) {
    context.report.error = "the loader on " + choice.Describe() + " answered without an identity";
  }
  return status;
}

int RunIdentify(CommandContext& context) {
  ProbeSession session(context.probe);
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  const ProbeIdentity& id = session.Identity();
  const FwNewestFile newest = FwFindNewestFile(context.probe.firmwareDirectories, kFirmwareId);
  // With no firmware file found the path is empty: it prints as "none" but stays empty in the JSON
  // field.
  const std::string newestFile = Utf8FromPath(newest.path);
  context.io.out << "Loader Version: " << VersionText(id.loaderVersion) << '\n'
                 << "Loaded Version: " << VersionText(id.loadedVersion) << '\n'
                 << "Newest Version: " << VersionText(newest.version) << '\n'
                 << "Newest File: " << (newestFile.empty() ? "none" : newestFile) << '\n'
                 << "SN: " << id.serialNumber << '\n'
                 << "MAC: " << id.MacAddress() << '\n';
  context.report.fields.Set("loaderVersion", VersionText(id.loaderVersion))
      .Set("loadedVersion", VersionText(id.loadedVersion))
      .Set("newestVersion", VersionText(newest.version))
      .Set("newestFile", newestFile)
      .Set("serialNumber", id.serialNumber)
      .Set("mac", id.MacAddress());
  return kExitOk;
}

int RunStart(CommandContext& context) {
  ProbeSession session(context.probe);
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  // Loaded version 0 means the probe reports no valid firmware. This is only a note, and the start
  // is still attempted.
  if (session.Identity().loadedVersion == 0)
    context.io.err << "tarnlink-cli: note: the probe reports no valid firmware; it may stay in its loader.\n";
  const int result = OpStartFirmware(session.Context(), context.status);
  context.report.code = result;
  if (result != 0) {
    context.io.err << "tarnlink-cli: starting the firmware failed: " << ResultText(result) << '\n';
    return kExitFailed;
  }
  // The version named is the one identified at connect; it is not read again after the start.
  context.report.resultText = "Firmware " + VersionText(session.Identity().loadedVersion) + " started";
  context.io.out << context.report.resultText << '\n';
  context.report.fields.Set("started", VersionText(session.Identity().loadedVersion));
  return kExitOk;
}

int RunErase(CommandContext& context) {
  ProbeSession session(context.probe);
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  // Without --yes the status line is finished before the prompt. The prompt goes to standard error
  // and is flushed because it ends without a newline.
  if (!context.options.yes) {
    context.status.Finish();
    context.io.err << kEraseQuestionText << " (probe SN " << session.Identity().serialNumber
                   << "; firmware and setup data are erased) [y/N] " << std::flush;
    if (!AnsweredYes(context.io.in)) {
      context.io.err << "\nNothing erased. Pass --yes to erase without asking.\n";
      context.report.error = "Nothing erased: the erase was not confirmed";
      return kExitNotConfirmed;
    }
  }
  const EraseResult result = OpEraseFlash(session.Context(), context.status);
  context.report.code = result.code;
  // Whatever the outcome, the probe holds no firmware to vouch for any more.
  context.report.versionAfter = 0;
  // kIllegalData gets its own explanation about the boot and loader sectors instead of the generic
  // result text.
  if (result.code == kIllegalData) {
    context.status.SetText(result.statusText);
    context.io.err << "  The boot or loader sectors hold data beyond their code; this probe's loader area is "
                      "not clean.\n";
    return kExitFailed;
  }
  if (!result.Passed()) {
    context.status.SetText(result.statusText);
    context.io.err << "  " << ResultText(result.code) << '\n';
    return kExitFailed;
  }
  char hex[8];
  // "0x", four hex digits and the terminator need 7 of the 8 bytes; snprintf truncates rather than
  // overruns for a wider value. A CRC of 4660 prints as 0x1234.
  std::snprintf(hex, sizeof hex, "0x%04X", result.crc);
  context.status.Finish();
  context.report.resultText = result.statusText;
  context.io.out << result.statusText << '\n' << "CRC: " << result.crc << " " << hex << '\n';
  context.report.fields.Set("crc", static_cast<int>(result.crc)).Set("crcHex", hex);
  return kExitOk;
}

}  // namespace tarnlink::cli
