/*
 * Judges a firmware file without a probe. ScanFirmwareFile reads the file once into blocks through
 * the FwReader. When every record is valid, JudgeBlocks sums the data, notes the first data
 * outside the firmware region and rebuilds the image header by simulating the programming. Program
 * models flash as segments filled with 0xFF, as after an erase, and ANDs each run into them.
 * ExpectedFlash reuses Program with the image marker added, so the offline header check and the
 * verify read-back rest on the same simulation. Problem and BadLineReason put the findings in the
 * operator's words.
 */
#include "ops/firmware_scan.h"

#include <algorithm>
#include <cctype>

#include "firmware/fw_files.h"
#include "firmware/hex_text.h"
#include "firmware/program.h"
#include "firmware/srec.h"
#include "loader/flash_ops.h"
#include "platform/path_text.h"

namespace tarnlink {
namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Returns 0 unless the stem, upper-cased, equals the firmware id, so a lower-case file name still
// yields the version in its extension.
uint16_t VersionFromName(const std::filesystem::path& path) {
  std::string stem = Utf8FromPath(path.stem());
  std::transform(stem.begin(), stem.end(), stem.begin(), Upper);
  if (stem != kFirmwareId) return 0;
  return FwVersionFromExt(Utf8FromPath(path.extension()));
}

// The record parser's fault in words.
std::string RecordFaultText(const FwRecordProblem& record) {
  switch (record.fault) {
    case FwRecordFault::kNone:
      break;
    case FwRecordFault::kEmptyLine:
      return "empty line";
    case FwRecordFault::kNul:
      return "a NUL character inside the line";
    case FwRecordFault::kNoStart:
      return "no 'S' record start";
    case FwRecordFault::kTooShort:
      return "too short for a record type and byte count";
    case FwRecordFault::kLengthMismatch:
      return "line length does not match its byte count " + std::to_string(record.count) +
             " (stray characters, or a CR without LF?)";
    case FwRecordFault::kCountTooSmall:
      return "byte count too small for the address";
    case FwRecordFault::kNotHex:
      return "character '" + std::string(1, record.character) + "' is not hexadecimal";
    case FwRecordFault::kChecksum:
      return "checksum mismatch";
  }
  // kNone, or any value outside the cases, falls through to this general text.
  return "not a valid record";
}

// A run of bytes to program: an address and a view of the bytes.
struct ProgramRun {
  uint64_t address;
  const uint8_t* bytes;
  size_t length;
};

// The flash after programming the runs into erased flash. Programming only clears bits, so runs
// that overlap combine by AND, in any order; runs that overlap or touch share one segment.
std::vector<FlashSegment> Program(std::vector<ProgramRun> runs) {
  // Sorting by address lets one pass merge the runs. A run joins the last segment when it starts
  // at or before that segment's end, so runs at 0x100 (4 bytes) and 0x104 (2 bytes) make one
  // 6-byte segment. New bytes are filled with 0xFF and each run byte is ANDed in: 0x0F at 0x102
  // under a later 0xF0 leaves 0x00.
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
  std::vector<FlashSegment> segments;
  uint64_t segmentEnd = 0;
  for (const auto& run : runs) {
    if (run.length == 0) continue;
    const uint64_t end = run.address + run.length;
    if (segments.empty() || run.address > segmentEnd) {
      segments.push_back({static_cast<uint32_t>(run.address), {}});
      segmentEnd = run.address;
    }
    if (end > segmentEnd) {
      segments.back().bytes.resize(end - segments.back().address, 0xFF);
      segmentEnd = end;
    }
    uint8_t* target = segments.back().bytes.data() + (run.address - segments.back().address);
    for (size_t i = 0; i < run.length; ++i) target[i] &= run.bytes[i];
  }
  return segments;
}

std::vector<ProgramRun> RunsOf(const std::vector<FileBlock>& blocks) {
  std::vector<ProgramRun> runs;
  for (const auto& block : blocks) {
    // Flash addresses are 32 bits; a block reaching past the top is cut there.
    const size_t room = static_cast<size_t>(0x100000000ull - block.address);
    runs.push_back({block.address, block.data.data(), std::min(room, block.data.size())});
  }
  return runs;
}

// Bytes that no segment covers stay 0xFF, as in erased flash; segments never touch, so at most one
// holds each header address.
void ReadHeader(const std::vector<FlashSegment>& segments, std::array<uint8_t, kImageHeaderBytes>& header) {
  header.fill(0xFF);
  for (const auto& segment : segments) {
    for (size_t i = 0; i < header.size(); ++i) {
      const uint64_t address = kFirmwareAddress + i;
      if (address >= segment.address && address < segment.address + segment.bytes.size())
        header[i] = segment.bytes[address - segment.address];
    }
  }
}

// The blocks placed in flash: where data lies outside the firmware region, and the image header
// they make.
void JudgeBlocks(FirmwareScan& scan) {
  for (const FileBlock& block : scan.blocks) {
    const uint64_t end = uint64_t{block.address} + block.data.size();
    // Only the first block outside the region is recorded. For a block that runs past the end, the
    // address is the first byte past 0x1FFFFF it covers: a block at 0x1FFFF0 with 0x20 bytes gives
    // 0x200000.
    if (!scan.outsideRegion && (block.address < kFirmwareAddress || end > kFirmwareRegionEnd)) {
      scan.outsideRegion = true;
      scan.outsideAddress = block.address < kFirmwareAddress
                                ? block.address
                                : std::max<uint64_t>(block.address, kFirmwareRegionEnd);
    }
    scan.dataBytes += block.data.size();
  }
  // The header comes from flash without the marker, as it stands before the image is marked.
  ReadHeader(Program(RunsOf(scan.blocks)), scan.header);
  scan.headerValid = ImageHeaderValid(scan.header.data());
}

}  // namespace

std::string BadLineReason(const FwReadProblem& problem) {
  const FwRecordFault fault = problem.record.fault;
  const bool cutShort = fault == FwRecordFault::kTooShort || fault == FwRecordFault::kLengthMismatch;
  // A non-text byte or an over-long line explains any record fault, so those are checked first. A
  // missing line end is named only when the record fault is one a cut line causes: too short, or a
  // length mismatch.
  if (problem.nonTextByte >= 0)
    return "not a text file: byte " + HexText(static_cast<uint64_t>(problem.nonTextByte), 2) +
           " at character " + std::to_string(problem.nonTextAt + 1);
  if (problem.lineEnd == FwLineEnd::kCut)
    return "the line is too long: " + std::to_string(problem.lineChars) + " characters, at most " +
           std::to_string(kLineBufferChars - 2) + " fit before its line end";
  if (problem.lineEnd == FwLineEnd::kCtrlZ && cutShort)
    return "the last line has no line end: a Ctrl-Z (0x1A) ends the file after character " +
           std::to_string(problem.lineChars);
  if (problem.lineEnd == FwLineEnd::kEndOfFile && cutShort) return "the last line has no line end";
  return RecordFaultText(problem.record);
}

bool FirmwareScan::LongEnough() const { return fileBytes >= kMinFirmwareFileBytes; }

// Returns the first failing check in this order, so a file with a bad line is never reported as
// too short.
std::string FirmwareScan::Problem() const {
  if (!opened) return "cannot be opened";
  if (ReadError()) return "cannot be read";
  if (LineNumberBad() != 0)
    return "line " + std::to_string(LineNumberBad()) + " is not a valid record (" + badLineReason + ")";
  if (!LongEnough())
    return "too short: " + std::to_string(fileBytes) + " bytes, a firmware file has at least " +
           std::to_string(kMinFirmwareFileBytes);
  if (outsideRegion)
    return "data at " + HexText(outsideAddress, 1) + " lies outside the firmware region 0x100000 to 0x1FFFFF";
  if (!headerValid) return "its image header fails the check";
  return {};
}

FirmwareScan ScanFirmwareFile(FwReader& reader, const std::filesystem::path& path) {
  FirmwareScan scan;
  scan.nameVersion = VersionFromName(path);
  FwTextFile file;
  // nameVersion is already set, so even a file that cannot be opened reports the version its name
  // carries.
  if (!file.Open(path)) return scan;
  scan.opened = true;
  // Assigns only the FwFileBlocks base, leaving the fields set above as they are.
  static_cast<FwFileBlocks&>(scan) = FwReadFileBlocks(reader, file);
  file.Close();
  if (scan.LineNumberBad() != 0) scan.badLineReason = BadLineReason(scan.problem);
  // A file with a bad or missing record is not judged further: outsideRegion and headerValid stay
  // false and dataBytes stays 0.
  if (!scan.RecordsValid()) return scan;
  JudgeBlocks(scan);
  return scan;
}

std::vector<FlashSegment> ExpectedFlash(const std::vector<FileBlock>& blocks, bool marked) {
  std::vector<ProgramRun> runs = RunsOf(blocks);
  // The marker run is ANDed over the first bytes of the header at the region's start, as
  // programming it into flash would do.
  if (marked) runs.push_back({kFirmwareAddress, kImageMarker.data(), kImageMarker.size()});
  return Program(std::move(runs));
}

}  // namespace tarnlink
