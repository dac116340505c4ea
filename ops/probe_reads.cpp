/*
 * Reads the probe's setup record and firmware region through the loader without writing to them,
 * decodes the record into texts and turns a firmware read into S-record backup text. OpReadSetup
 * reads the fixed record and hands it to DecodeSetupRecord. OpReadFirmware reads the header first,
 * stops there when the region carries no marker, and otherwise reads on to the header's image end
 * in chunks. BackupFileText takes that result and writes it out as records.
 */
#include "ops/probe_reads.h"

#include <algorithm>

#include "firmware/hex_text.h"
#include "firmware/image_header.h"
#include "firmware/program.h"
#include "firmware/srec_write.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "ops/firmware_scan.h"
#include "ops/version_text.h"

namespace tarnlink {
namespace {

// Reads go in chunks of this size with a shorter last one: 2500 bytes are read as 1024, 1024 and
// 452.
constexpr uint16_t kReadBytes = 1024;  // well inside one reply
constexpr size_t kBackupRecordDataBytes = 32;

std::string DottedQuad(const uint8_t* bytes) {
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

// Uses the S-record types S0 (header), S3 (data with a 32-bit address) and S7 (end), each line
// ending in CR LF.
std::string Record(int type, uint32_t address, const uint8_t* data, size_t length) {
  return SrecRecord(type, address, {data, length}, SrecLineEnd::kCrLf);
}

// The end of the marked image that the header describes, kept inside the firmware region.
uint32_t ImageEnd(const uint8_t* header) {
  // With an invalid header the whole region is read. The clamp keeps the end past the header and
  // inside the region, so the read length is never zero and never runs past the region.
  const ImageHeaderCheck check = CheckImageHeader(header);
  if (!check.Valid()) return kFirmwareRegionEnd;
  return static_cast<uint32_t>(
      std::clamp<uint64_t>(check.flashEnd, kFirmwareAddress + kImageHeaderBytes, kFirmwareRegionEnd));
}

}  // namespace

SetupRecordView DecodeSetupRecord(const SetupRecord& record) {
  SetupRecordView view;
  // An all-0xFF record counts as erased, and none of its fields are decoded.
  if (std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0xFF; })) {
    view.state = SetupRecordView::State::kErased;
    return view;
  }
  // The first six bytes become twelve hex digits.
  for (size_t i = 0; i < 6; ++i) AppendHexDigits(view.macAddress, record[i], 2);
  view.tarnIp = DottedQuad(&record[8]);
  view.subnet = DottedQuad(&record[12]);
  view.gateway = DottedQuad(&record[16]);
  view.hostIp = DottedQuad(&record[20]);
  // The name runs to the first zero byte, or to the record's end when it has none. The fields are
  // filled in even when the checks below then find the record malformed.
  const auto nameEnd = std::find(record.begin() + kSetupNameOffset, record.end(), uint8_t{0});
  view.configFile.assign(record.begin() + kSetupNameOffset, nameEnd);
  // Only the first failed check is reported. State keeps its default kMalformed unless every check
  // passes.
  if (!std::equal(kMacPrefix.begin(), kMacPrefix.end(), record.begin())) {
    view.problem = "it does not start with the MAC prefix " + MacPrefixText();
  } else if (record[6] != 0xFF || record[7] != 0xFF) {
    view.problem = "bytes 6 and 7 are not FF FF";
  } else if (nameEnd == record.end()) {
    view.problem = "the configuration file name has no end within the record";
  } else {
    view.state = SetupRecordView::State::kValid;
  }
  return view;
}

ReadSetupResult OpReadSetup(ProbeContext& context) {
  ReadSetupResult result;
  result.code = context.loader.ReadMemory(kSetupRecordAddress, static_cast<uint16_t>(kSetupRecordBytes),
                                          result.bytes.data());
  // After a failed read, record keeps its defaults: kMalformed with an empty problem.
  if (result.code == 0) result.record = DecodeSetupRecord(result.bytes);
  return result;
}

ReadFirmwareResult OpReadFirmware(ProbeContext& context, StatusLine& status, bool wholeRegion) {
  ReadFirmwareResult result;
  result.address = kFirmwareAddress;
  uint8_t header[kImageHeaderBytes];
  // The header read tells whether an image is there at all. A failure here leaves bytes empty.
  result.code = context.loader.ReadMemory(kFirmwareAddress, kImageHeaderBytes, header);
  if (result.code != 0) {
    result.readFailedAddress = kFirmwareAddress;
    return result;
  }
  result.marked = std::equal(kImageMarker.begin(), kImageMarker.end(), header);
  // An unmarked region returns code 0 with no bytes.
  if (!result.marked) return result;
  const uint32_t end = wholeRegion ? kFirmwareRegionEnd : ImageEnd(header);
  const uint32_t total = end - kFirmwareAddress;
  result.bytes.resize(total);
  for (uint32_t offset = 0; offset < total; offset += kReadBytes) {
    const auto length = static_cast<uint16_t>(std::min<uint32_t>(kReadBytes, total - offset));
    result.code = context.loader.ReadMemory(kFirmwareAddress + offset, length, result.bytes.data() + offset);
    if (result.code != 0) {
      result.readFailedAddress = kFirmwareAddress + offset;
      // The bytes are cut back to those read before the failing chunk.
      result.bytes.resize(offset);
      return result;
    }
    status.Progress(ProgressPhase::kReadFirmware, offset + length, total);
  }
  return result;
}

std::string BackupFileText(const ReadFirmwareResult& firmware, const std::string& headerText) {
  // The header text is cut to 64 bytes.
  const std::string header = Record(0, 0, reinterpret_cast<const uint8_t*>(headerText.data()),
                                    std::min<size_t>(headerText.size(), 64));
  std::string data;
  // Data starts after the marker. The min keeps a result shorter than the marker from skipping
  // past its end.
  const size_t skip = std::min(kImageMarker.size(), firmware.bytes.size());
  for (size_t offset = skip; offset < firmware.bytes.size(); offset += kBackupRecordDataBytes) {
    const size_t length = std::min(kBackupRecordDataBytes, firmware.bytes.size() - offset);
    data +=
        Record(3, firmware.address + static_cast<uint32_t>(offset), firmware.bytes.data() + offset, length);
  }
  // The end record carries the region's start address.
  const std::string end = Record(7, firmware.address, nullptr, 0);
  std::string text = header;
  // Records without data, so that a small image still makes a file of a firmware file's length.
  static const std::string kPadding = Record(0, 0, reinterpret_cast<const uint8_t*>("padding"), 7);
  while (text.size() + data.size() + end.size() < kMinFirmwareFileBytes) text += kPadding;
  return text + data + end;
}

}  // namespace tarnlink
