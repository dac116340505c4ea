#include "ops/probe_ops.h"

#include <algorithm>

#include "firmware/program.h"
#include "link/link.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "loader/setup_record.h"
#include "firmware/fw_files.h"
#include "ops/firmware_scan.h"
#include "ops/operator_texts.h"
#include "ops/version_text.h"

namespace tarnlink {
namespace {

constexpr int kNetworkPort = 0;
// Read back in pieces well inside one reply.
constexpr uint16_t kReadBackBytes = 1024;

int Identify(ProbeIdentity& identity) {
  return LdrIdentify(identity.loaderVersion, identity.loadedVersion, identity.serialNumber);
}

}  // namespace

std::string ProbeIdentity::MacAddress() const { return MacAddressText(serialNumber); }

ConnectResult OpConnect(ProbeContext& /*context*/, StatusLine& status, const ConnectRequest& request,
                        const ProbeIdentity& known, const AttemptObserver& observer) {
  ConnectResult result;
  result.identity = known;
  result.code = kNoAnswer;
  status.SetText(kConnectingText);
  std::string address = request.address;
  for (int attempt = 0; attempt < request.attempts; ++attempt) {
    if (observer && !observer({attempt + 1, request.attempts, address})) {
      result.stopped = true;
      break;
    }
    ++result.attemptsMade;
    // The link refuses a port index that names no Port entry, and a COM port without a valid
    // Speed selection, before its speed table is read; the network carries no speed.
    result.code = result.openCode = LinkOpenChannel(request.portIndex, request.speedIndex, address);
    if (result.code == 0) {
      result.code = Identify(result.identity);
      if (result.code == 0) {
        result.identified = true;
        result.loaderVersionText = VersionText(result.identity.loaderVersion);
        result.loadedVersionText = VersionText(result.identity.loadedVersion);
        break;  // the channel stays open
      }
    }
    LinkClose();
    // After six attempts at the configured address, the loader's own fixed address is tried.
    if (attempt == kAttemptsAtConfiguredAddress - 1 && request.portIndex == kNetworkPort &&
        !request.fallbackAddress.empty())
      address = request.fallbackAddress;
  }
  if (result.Passed()) {
    result.statusText = kConnectPassedText;
    return result;
  }
  LinkClose();
  result.messageText = result.code != 0 ? kCannotConnectText : kNoTarnixText;
  result.statusText = kConnectFailedText;
  return result;
}

IdentifyResult OpIdentify(ProbeContext& /*context*/, const ProbeIdentity& known) {
  IdentifyResult result;
  result.identity = known;
  result.code = Identify(result.identity);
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
  result.code = LdrEraseFlash(status, result.crc);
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

int OpVerifyFlash(ProbeContext& /*context*/, StatusLine& status, const FirmwareScan& scan, UpdateResult& result) {
  const std::vector<FlashSegment> expected = ExpectedFlash(scan.blocks);
  uint64_t total = 0;
  for (const auto& segment : expected) total += segment.bytes.size();
  status.SetText(kVerifyingFlashText);
  uint64_t done = 0;
  uint8_t flash[kReadBackBytes];
  for (const auto& segment : expected) {
    for (size_t offset = 0; offset < segment.bytes.size(); offset += kReadBackBytes) {
      const auto length = static_cast<uint16_t>(std::min<size_t>(kReadBackBytes, segment.bytes.size() - offset));
      const uint32_t address = segment.address + static_cast<uint32_t>(offset);
      if (const int code = LdrReadMemory(address, length, flash); code != 0) {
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

UpdateResult OpUpdate(ProbeContext& context, StatusLine& status, const UpdateRequest& request,
                      const ProbeIdentity& known) {
  UpdateResult result;
  result.identity = known;
  if (request.program) {
    result.code = request.file.empty() ? FwProgramFile(request.version, status) : FwProgramPath(request.file, status);
    if (result.code != 0) result.failedStage = UpdateStage::kProgram;
    // A stop is what the operator asked for, not a failure to be told about in a box.
    if (result.code != 0 && !result.Stopped()) result.messageText = kFirmwareUpdateFailedText;
  }
  if (result.code == 0 && request.verify) {
    FirmwareScan scanned;
    const FirmwareScan* scan = request.scan;
    if (scan == nullptr) {
      scanned = ScanFirmwareFile(request.file.empty() ? FwFilePath(kFirmwareId, request.version) : request.file);
      scan = &scanned;
    }
    result.code = OpVerifyFlash(context, status, *scan, result);
    if (result.code != 0) result.failedStage = UpdateStage::kVerify;
  }
  if (result.code == 0) {
    result.code = Identify(result.identity);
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

WriteSetupResult OpWriteSetup(ProbeContext& /*context*/, StatusLine& status, const SetupValues& values) {
  WriteSetupResult result;
  status.SetText(kWritingSetupText);
  result.code = LdrWriteSetup(values.tarnIp, values.subnet, values.gateway, values.hostIp, values.configFile);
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
  const int code = LdrStartFirmware();
  OpClose(context);
  return code;
}

void OpClose(ProbeContext& /*context*/) { LinkClose(); }

std::string ErasePassedText(uint16_t crc) {
  return "Erasing Flash passed! (CRC=" + std::to_string(unsigned{crc}) + ")";
}

}  // namespace tarnlink
