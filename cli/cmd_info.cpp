// info FILE: what a firmware file holds, offline.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "firmware/hex_text.h"
#include "firmware/image_header.h"
#include "firmware/program.h"
#include "ops/firmware_scan.h"
#include "ops/version_text.h"
#include "platform/path_text.h"

namespace tarnlink::cli {
namespace {

std::string Hex32(uint64_t value) { return HexText(value, 8); }

// Prints "FAILS" in capitals so that a failed header check stands out in the listing.
const char* YesNo(bool ok) { return ok ? "ok" : "FAILS"; }

// Each record type character the file holds with its count, in character order.
std::vector<std::pair<char, uint64_t>> RecordCounts(const FirmwareScan& scan) {
  // recordTypes is indexed by the record type character. An entry of 412 at index '1' becomes
  // ('1', 412), which prints as " S1 x412". Types with a zero count are left out.
  std::vector<std::pair<char, uint64_t>> counts;
  for (size_t type = 0; type < scan.recordTypes.size(); ++type) {
    if (scan.recordTypes[type] != 0) counts.emplace_back(static_cast<char>(type), scan.recordTypes[type]);
  }
  return counts;
}

void PrintRecords(std::ostream& out, const FirmwareScan& scan) {
  out << "Lines:        " << scan.lines << '\n' << "Records:     ";
  for (const auto& [type, count] : RecordCounts(scan)) out << " S" << type << " x" << count;
  out << '\n';
  // A zero from LineNumberBad means no bad record was found; otherwise it is the line whose reason
  // is shown.
  if (scan.LineNumberBad() != 0)
    out << "Bad record:   line " << scan.LineNumberBad() << ": " << scan.badLineReason << '\n';
}

// A run of blocks that continue one another.
struct BlockRange {
  // The address of the range's first byte.
  uint64_t start = 0;
  uint64_t end = 0;  // one past the last byte
  // How many blocks were joined into this range.
  size_t blocks = 0;
};

std::vector<BlockRange> Ranges(const FirmwareScan& scan) {
  std::vector<BlockRange> ranges;
  for (const auto& block : scan.blocks) {
    // A block starts a new range unless it begins exactly where the last range ends. Blocks at
    // 0x100000 and 0x100400 of 1024 bytes each make one range 0x100000-0x1007FF. A following block
    // at 0x101000 opens a second range. Only neighbours in scan order are joined.
    if (ranges.empty() || ranges.back().end != block.address)
      ranges.push_back({block.address, block.address, 0});
    ranges.back().end += block.data.size();
    ++ranges.back().blocks;
  }
  return ranges;
}

// Blocks that continue one another are shown as one range, with their count.
void PrintBlocks(std::ostream& out, const FirmwareScan& scan) {
  out << "Blocks:       " << scan.blocks.size() << " (at most 1024 bytes each)\n";
  for (const BlockRange& range : Ranges(scan)) {
    // end - 1 is printed so the range shows its last byte. The cast to 32 bits only shapes the
    // text.
    out << "  " << Hex32(static_cast<uint32_t>(range.start)) << "-"
        << Hex32(static_cast<uint32_t>(range.end - 1)) << "  " << range.end - range.start << " bytes in "
        << range.blocks << (range.blocks == 1 ? " block\n" : " blocks\n");
  }
  out << "Data size:    " << scan.dataBytes << " bytes\n";
}

// Each field with the verdict the programming sequence's check gives it.
void PrintHeader(std::ostream& out, const FirmwareScan& scan) {
  // The verdicts printed are the fields CheckImageHeader returns for the header bytes the scan
  // collected.
  const ImageHeaderCheck h = CheckImageHeader(scan.header.data());
  out << "Image header at 0x00100000:\n"
      << "  marker          " << Hex32(h.marker) << "  (programmed to 0xAA5555AA last)\n"
      << "  flash address   " << Hex32(h.flashAddress) << "  " << YesNo(h.flashAddressOk)
      << " (at least 0x00100000)\n"
      << "  memory address  " << Hex32(h.memoryAddress) << "  " << YesNo(h.memoryAddressOk)
      << " (at least 0x40000000)\n"
      << "  word count      " << Hex32(h.wordCount) << "  flash end " << YesNo(h.flashEndOk)
      << ", memory end " << YesNo(h.memoryEndOk) << '\n'
      << "  version         " << VersionText(h.version) << " (" << h.version << ")\n"
      << "  image kind      " << Hex32(h.kind) << "  " << YesNo(h.kindOk) << " (low 16 bits 1)\n"
      << "  check           " << (h.Valid() ? "passes" : "FAILS") << '\n';
}

// The same facts for --json.
void ReportScan(Json& fields, const FirmwareScan& scan) {
  // versionFromName is false when the name gave no version, which nameVersion 0 stands for.
  fields.Set("fileBytes", static_cast<uint64_t>(scan.fileBytes)).Set("longEnough", scan.LongEnough());
  fields.Set("version", VersionText(scan.nameVersion)).Set("versionFromName", scan.nameVersion != 0);
  fields.Set("lines", static_cast<uint64_t>(scan.lines));
  Json records = Json::Object();
  for (const auto& [type, count] : RecordCounts(scan))
    records.Set(std::string("S") + type, static_cast<uint64_t>(count));
  fields.Set("records", std::move(records));
  if (scan.LineNumberBad() != 0)
    fields.Set("badRecord", Json::Object()
                                .Set("line", static_cast<uint64_t>(scan.LineNumberBad()))
                                .Set("reason", scan.badLineReason));
  // As in the text output, blocks, ranges and the header verdict are reported only when every
  // record is valid.
  if (!scan.RecordsValid()) return;
  Json ranges = Json::Array();
  for (const BlockRange& range : Ranges(scan)) {
    ranges.Push(Json::Object()
                    .Set("start", range.start)
                    .Set("end", range.end - 1)
                    .Set("bytes", range.end - range.start)
                    .Set("blocks", static_cast<uint64_t>(range.blocks)));
  }
  fields.Set("blocks", static_cast<uint64_t>(scan.blocks.size())).Set("ranges", std::move(ranges));
  fields.Set("dataBytes", static_cast<uint64_t>(scan.dataBytes)).Set("headerValid", scan.headerValid);
}

}  // namespace

int RunInfo(CommandContext& context) {
  const std::filesystem::path path = PathFromUtf8(context.options.operands.front());
  // The path is converted back to UTF-8 so the file shows under one name in text, JSON and errors.
  const std::string name = Utf8FromPath(path);
  const FirmwareScan scan = ScanFirmwareFile(context.probe.reader, path);
  std::ostream& out = context.io.out;
  out << "File:         " << name << '\n';
  context.report.fields.Set("file", name);
  // A file that cannot be opened gets result code kInvalidFirmwareFile and exit status
  // kExitInvalidFile, just like a malformed one.
  if (!scan.opened) {
    context.report.fields.Set("valid", false).Set("problem", "cannot be opened");
    context.report.code = kInvalidFirmwareFile;
    return Refused(context, kExitInvalidFile, name + " cannot be opened.");
  }
  // Size and name version are printed even when the records turn out bad, so the operator sees
  // every fact the scan gathered.
  out << "Size:         " << scan.fileBytes << " bytes"
      << (scan.LongEnough() ? "\n" : "  FAILS (a firmware file has at least 100000 bytes)\n")
      << "Version:      " << VersionText(scan.nameVersion)
      << (scan.nameVersion ? " (from the file name)\n" : " (the name is not KV7LNKFW.ddd)\n");
  PrintRecords(out, scan);
  // Blocks and header are shown only when all records are valid; otherwise the bad record line
  // explains why.
  if (scan.RecordsValid()) {
    PrintBlocks(out, scan);
    PrintHeader(out, scan);
  }
  ReportScan(context.report.fields, scan);
  // "valid" follows Acceptable(), and "problem" then carries the same reason the text result
  // prints.
  context.report.fields.Set("valid", scan.Acceptable());
  if (!scan.Acceptable()) {
    context.report.fields.Set("problem", scan.Problem());
    out << "Result:       invalid: " << scan.Problem() << '\n';
    context.report.code = kInvalidFirmwareFile;
    context.report.resultText = "invalid: " + scan.Problem();
    return kExitInvalidFile;
  }
  out << "Result:       valid firmware file\n";
  context.report.resultText = "valid firmware file";
  return kExitOk;
}

}  // namespace tarnlink::cli
