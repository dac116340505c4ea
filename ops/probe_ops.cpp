#include "ops/probe_ops.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "firmware/fw_files.h"
#include "firmware/program.h"
#include "link/link.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "loader/setup_record.h"
#include "ops/firmware_scan.h"
#include "ops/operator_texts.h"
#include "ops/version_text.h"

namespace tarnlink {
namespace {

constexpr int kNetworkPort = 0;
// Read back in pieces well inside one reply.
constexpr uint16_t kReadBackBytes = 1024;

int Identify(Loader& loader, ProbeIdentity& identity) {
  return loader.Identify(identity.loaderVersion, identity.loadedVersion, identity.serialNumber);
}

// The COM name or network address of the request, or its device path at the chosen speed. A path
// that a ChannelSpec cannot carry (a space, or longer than its 80 characters) is refused
// like any malformed ChannelSpec.
int OpenChannel(Link& link, const ConnectRequest& request, const std::string& address) {
  if (request.device.empty()) return link.OpenChannel(request.portIndex, request.speedIndex, address);
  if (request.speedIndex < 0 || request.speedIndex >= static_cast<int>(kSpeedTable.size()) ||
      request.device.find(' ') != std::string::npos || request.device.size() > kMaxDeviceSpecChars) {
    link.Close();
    return kBadArgument;
  }
  return link.Open(request.device + " " +
                   std::to_string(kSpeedTable[static_cast<size_t>(request.speedIndex)]));
}

}  // namespace

ProbeContext::ProbeContext(Link& link, Loader& loader, FwReader& reader,
                           std::vector<std::filesystem::path> firmwareDirectories)
    : link(link), loader(loader), reader(reader), firmwareDirectories(std::move(firmwareDirectories)) {}

std::string ProbeIdentity::MacAddress() const { return MacAddressText(serialNumber); }

ConnectResult OpConnect(ProbeContext& context, StatusLine& status, const ConnectRequest& request,
                        const ProbeIdentity& known, const AttemptObserver& observer) {
  ConnectResult result;
  result.identity = known;
  result.code = kNoAnswer;
  status.SetText(kConnectingText);
  // The operator's stop ends the running attempt too, between two tries of its start-up, instead
  // of seconds later when the attempt would have ended on its own.
  context.link.SetStartupStop([&status] { return status.StopRequested(); });
  struct StartupStopReset {
    Link& link;
    ~StartupStopReset() { link.SetStartupStop({}); }
  } startupStopReset{context.link};
  std::string address = request.address;
  for (int attempt = 0; attempt < request.attempts; ++attempt) {
    if (observer && !observer({attempt + 1, request.attempts, address})) {
      result.stopped = true;
      break;
    }
    ++result.attemptsMade;
    // The link refuses a port index that names no Port entry, and a COM port without a valid
    // Speed selection, before its speed table is read; the network carries no speed.
    result.code = result.openCode = OpenChannel(context.link, request, address);
    if (result.code == 0) {
      result.identifyCalled = true;
      result.code = Identify(context.loader, result.identity);
      if (result.code == 0) {
        result.identified = true;
        result.loaderVersionText = VersionText(result.identity.loaderVersion);
        result.loadedVersionText = VersionText(result.identity.loadedVersion);
        break;  // the channel stays open
      }
    }
    context.link.Close();
    if (status.StopRequested()) {
      result.stopped = true;
      break;
    }
    // After six attempts at the configured address, the loader's own fixed address is tried.
    if (attempt == kAttemptsAtConfiguredAddress - 1 && request.portIndex == kNetworkPort &&
        !request.fallbackAddress.empty())
      address = request.fallbackAddress;
  }
  if (result.Passed()) {
    result.statusText = kConnectPassedText;
    return result;
  }
  context.link.Close();
  result.messageText = result.code != 0 ? kCannotConnectText : kNoTarnixText;
  result.statusText = kConnectFailedText;
  return result;
}

IdentifyResult OpIdentify(ProbeContext& context, const ProbeIdentity& known) {
  IdentifyResult result;
  result.identity = known;
  result.code = Identify(context.loader, result.identity);
  if (result.code == 0) {
    result.loaderVersionText = VersionText(result.identity.loaderVersion);
    result.loadedVersionText = VersionText(result.identity.loadedVersion);
  }
  return result;
}

IdentifyResult OpReadVersions(ProbeContext& context, StatusLine& status, const ProbeIdentity& known) {
  status.SetText(kReadingVersionsText);
  IdentifyResult result = OpIdentify(context, known);
  if (result.Passed()) {
    result.statusText = kReadingVersionsPassedText;
  } else {
    result.messageText = kCommunicationFailedText;
    result.statusText = kReadingVersionsFailedText;
  }
  return result;
}

EraseResult OpEraseFlash(ProbeContext& context, StatusLine& status) {
  EraseResult result;
  status.SetText(kErasingFlashText);
  result.code = context.loader.EraseFlash(status, result.crc);
  if (result.code == 0) {
    result.statusText = ErasePassedText(result.crc);
  } else if (result.Stopped()) {
    // The operator wants out: the channel goes as after a failed Connect.
    OpClose(context);
    result.statusText = kEraseStoppedText;
  } else if (result.code == kIllegalData) {
    result.statusText = kIllegalDataText;
  } else {
    result.statusText = kEraseFailedText;
  }
  return result;
}

namespace {

// Reads back every byte of the segments and compares; the texts and result as OpVerifyFlash.
int VerifySegments(Loader& loader, StatusLine& status, const std::vector<FlashSegment>& expected,
                   UpdateResult& result) {
  uint64_t total = 0;
  for (const auto& segment : expected) total += segment.bytes.size();
  status.SetText(kVerifyingFlashText);
  uint64_t done = 0;
  uint8_t flash[kReadBackBytes];
  for (const auto& segment : expected) {
    for (size_t offset = 0; offset < segment.bytes.size(); offset += kReadBackBytes) {
      const auto length =
          static_cast<uint16_t>(std::min<size_t>(kReadBackBytes, segment.bytes.size() - offset));
      const uint32_t address = segment.address + static_cast<uint32_t>(offset);
      if (const int code = loader.ReadMemory(address, length, flash); code != 0) {
        status.SetText(kVerifyFailedText);
        result.readFailedAddress = address;
        return code;
      }
      for (uint16_t i = 0; i < length; ++i) {
        if (flash[i] == segment.bytes[offset + i]) continue;
        if (result.differingBytes++ == 0) {
          result.firstDifferenceAddress = address + i;
          result.firstDifferenceFlash = flash[i];
          result.firstDifferenceFile = segment.bytes[offset + i];
        }
      }
      done += length;
      status.Progress(ProgressPhase::kVerifyFlash, done, total);
    }
  }
  if (result.differingBytes != 0) {
    status.SetText(kVerifyFailedText);
    return kIllegalData;
  }
  status.SetText(kVerifyPassedText);
  return 0;
}

// The file of a version in the first firmware folder that holds it, in whatever letter case it
// lies there; else its name in the first folder (whose opening then fails as a missing file).
std::filesystem::path FileOfVersion(const ProbeContext& context, uint16_t version) {
  for (const std::filesystem::path& directory : context.firmwareDirectories) {
    std::filesystem::path path = FwFilePath(directory, kFirmwareId, version);
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(path, error)) return path;
  }
  if (context.firmwareDirectories.empty()) return {};
  return FwFilePath(context.firmwareDirectories.front(), kFirmwareId, version);
}

}  // namespace

int OpVerifyFlash(ProbeContext& context, StatusLine& status, const FirmwareScan& scan, UpdateResult& result) {
  return VerifySegments(context.loader, status, ExpectedFlash(scan.blocks), result);
}

bool NeedsProgramming(const ProgramChoice& choice) {
  return choice.force || !choice.fileVersionKnown || choice.fileVersion != choice.loadedVersion;
}

UpdateResult OpUpdate(ProbeContext& context, StatusLine& status, const UpdateRequest& request,
                      const ProbeIdentity& known) {
  UpdateResult result;
  result.identity = known;
  FirmwareScan scanned;
  const FirmwareScan* scan = request.scan;
  if (scan == nullptr && (request.program || request.verify)) {
    scanned = ScanFirmwareFile(context.reader,
                               request.file.empty() ? FileOfVersion(context, request.version) : request.file);
    scan = &scanned;
  }
  if (request.program) {
    // The whole file is checked before the first erase: a bad record, data outside the firmware
    // region or a failing header must not cost the probe the firmware it holds.
    if (!scan->opened) {
      result.code = kInvalidFirmwareFile;  // the status line is left as it is
    } else if (!scan->Acceptable()) {
      status.SetText(kInvalidFirmwareFileText);
      result.code = kInvalidFirmwareFile;
    } else {
      // With verify, the image is read back before its marker, so that flash which differs from
      // the file is never marked valid.
      bool verifyFailed = false;
      BeforeMarker beforeMarker;
      if (request.verify) {
        beforeMarker = [&]() {
          const int code = VerifySegments(context.loader, status, ExpectedFlash(scan->blocks, false), result);
          verifyFailed = code != 0;
          return code;
        };
      }
      // The blocks checked are the blocks programmed: the file is not read again.
      result.code = FwProgramBlocks(context.loader, *scan, status, beforeMarker);
      if (verifyFailed) result.failedStage = UpdateStage::kVerify;
    }
    if (result.code != 0 && result.failedStage == UpdateStage::kNone) {
      result.failedStage = UpdateStage::kProgram;
      // A stop is what the operator asked for, not a failure to be told about in a box.
      if (!result.Stopped()) result.messageText = kFirmwareUpdateFailedText;
    }
  } else if (request.verify) {
    result.code = OpVerifyFlash(context, status, *scan, result);
    if (result.code != 0) result.failedStage = UpdateStage::kVerify;
  }
  if (result.code == 0) {
    result.code = Identify(context.loader, result.identity);
    if (result.code != 0) result.failedStage = UpdateStage::kIdentify;
  }
  if (result.code == 0) {
    result.statusText = kUpdatePassedText;
  } else if (result.Stopped()) {
    OpClose(context);
    result.statusText = kUpdateStoppedText;
    result.identity.loadedVersion = 0;
  } else {
    // After any failure the dialog cannot vouch for the firmware in the flash.
    result.statusText = kUpdateFailedText;
    result.identity.loadedVersion = 0;
  }
  result.loadedVersionText = VersionText(result.identity.loadedVersion);
  return result;
}

WriteSetupResult OpWriteSetup(ProbeContext& context, StatusLine& status, const SetupValues& values) {
  WriteSetupResult result;
  status.SetText(kWritingSetupText);
  result.code = context.loader.WriteSetup(values.tarnIp, values.subnet, values.gateway, values.hostIp,
                                          values.configFile);
  if (result.code == 0) {
    result.statusText = kWriteSetupPassedText;
  } else {
    result.statusText = kWriteSetupFailedText;
    result.messageText = kTransferFailedText;
  }
  return result;
}

int OpStartFirmware(ProbeContext& context, StatusLine& status) {
  status.SetText(kStartingFirmwareText);
  const int code = context.loader.StartFirmware();
  OpClose(context);
  return code;
}

void OpClose(ProbeContext& context) { context.link.Close(); }

std::string ErasePassedText(uint16_t crc) {
  return "Erasing Flash passed! (CRC=" + std::to_string(unsigned{crc}) + ")";
}

}  // namespace tarnlink
