#include "ops/firmware_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "firmware/fw_files.h"
#include "firmware/program.h"
#include "firmware/srec.h"
#include "loader/flash_ops.h"
#include "platform/path_text.h"

namespace tarnlink {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Why the reader refused a line, in words an operator can act on.
std::string DescribeBadLine(std::string line) {
  for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const size_t s = line.find('S');
  if (line.empty() || line == "\n") return "empty line";
  if (line.find('\0') != std::string::npos) return "a NUL character inside the line";
  if (line.back() != '\n') return "the last line has no line end";
  if (s == std::string::npos) return "no 'S' record start";
  if (line.size() < s + 4) return "too short for a record type and byte count";
  const int high = HexValue(line[s + 2]);
  const int low = HexValue(line[s + 3]);
  if (high < 0 || low < 0) return "byte count is not hexadecimal";
  const size_t count = static_cast<size_t>(high) * 16 + static_cast<size_t>(low);
  if (line.size() != s + 2 * count + 5)
    return "line length does not match its byte count " + std::to_string(count) +
           " (stray characters, or a CR without LF?)";
  const size_t width = line[s + 1] == '1' ? 2 : line[s + 1] == '2' ? 3 : 4;
  if (count < width + 1) return "byte count too small for the address";
  for (size_t i = s + 4; i + 1 < line.size(); ++i)
    if (HexValue(line[i]) < 0) return "character '" + std::string(1, line[i]) + "' is not hexadecimal";
  return "checksum mismatch";
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

uint16_t VersionFromName(const std::filesystem::path& path) {
  std::string stem = Utf8FromPath(path.stem());
  std::transform(stem.begin(), stem.end(), stem.begin(), Upper);
  if (stem != kFirmwareId) return 0;
  return FwVersionFromExt(Utf8FromPath(path.extension()));
}

// Pass 1: every line through the record parser, to count the records and find the first bad one.
void ScanRecords(FwTextFile& file, FirmwareScan& scan) {
  std::string line;
  uint8_t data[kRecordDataBytes];
  for (;;) {
    const FwLineRead read = file.ReadLine(line);
    if (read == FwLineRead::kEnd) return;
    if (read == FwLineRead::kError) {
      scan.readError = true;
      return;
    }
    ++scan.lines;
    uint32_t address = 0;
    if (FwParseRecord(line, address, data) < 0) {
      scan.lineNumberBad = scan.lines;
      scan.badLineReason = DescribeBadLine(line);
      return;
    }
    const size_t s = line.find_first_of("Ss");
    ++scan.recordTypes[Upper(line[s + 1])];
  }
}

// Pass 2: the blocks exactly as the programming sequence reads them.
void ScanBlocks(FwTextFile& file, FirmwareScan& scan) {
  FwReader reader;
  uint8_t block[kBlockBytes];
  for (;;) {
    uint32_t address = 0;
    const int length = reader.ReadBlock(file, address, block);
    if (length < 0) scan.readError = true;
    if (length <= 0) break;
    const uint64_t end = uint64_t{address} + static_cast<uint64_t>(length);
    if (!scan.outsideRegion && (address < kFirmwareAddress || end > kFirmwareRegionEnd)) {
      scan.outsideRegion = true;
      scan.outsideAddress =
          address < kFirmwareAddress ? address : std::max<uint64_t>(address, kFirmwareRegionEnd);
    }
    scan.blocks.push_back({address, std::vector<uint8_t>(block, block + length)});
    scan.dataBytes += static_cast<uint64_t>(length);
  }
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

}  // namespace

bool FirmwareScan::LongEnough() const { return fileBytes >= kMinFirmwareFileBytes; }

std::string FirmwareScan::Problem() const {
  if (!opened) return "cannot be opened";
  if (readError) return "cannot be read";
  if (lineNumberBad != 0)
    return "line " + std::to_string(lineNumberBad) + " is not a valid record (" + badLineReason + ")";
  if (!LongEnough())
    return "too short: " + std::to_string(fileBytes) + " bytes, a firmware file has at least " +
           std::to_string(kMinFirmwareFileBytes);
  if (outsideRegion) {
    char where[64];
    std::snprintf(where, sizeof where, "0x%llX", static_cast<unsigned long long>(outsideAddress));
    return std::string("data at ") + where + " lies outside the firmware region 0x100000 to 0x1FFFFF";
  }
  if (!headerValid) return "its image header fails the check";
  return {};
}

FirmwareScan ScanFirmwareFile(const std::filesystem::path& path) {
  FirmwareScan scan;
  scan.nameVersion = VersionFromName(path);
  FwTextFile file;
  if (!file.Open(path)) return scan;
  scan.opened = true;
  scan.fileBytes = file.LengthBytes();
  ScanRecords(file, scan);
  file.Close();
  if (!scan.RecordsValid()) return scan;
  if (!file.Open(path)) {
    scan.readError = true;
    return scan;
  }
  ScanBlocks(file, scan);
  file.Close();
  ReadHeader(Program(RunsOf(scan.blocks)), scan.header);
  scan.headerValid = ImageHeaderValid(scan.header.data());
  return scan;
}

std::vector<FlashSegment> ExpectedFlash(const std::vector<FileBlock>& blocks, bool marked) {
  std::vector<ProgramRun> runs = RunsOf(blocks);
  if (marked) runs.push_back({kFirmwareAddress, kImageMarker.data(), kImageMarker.size()});
  return Program(std::move(runs));
}

}  // namespace tarnlink
