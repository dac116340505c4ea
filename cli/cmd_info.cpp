// info FILE: what a firmware file holds, offline.
#include <cstdio>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "firmware/image_header.h"
#include "firmware/program.h"
#include "loader/fields.h"
#include "ops/firmware_scan.h"
#include "ops/version_text.h"
#include "platform/path_text.h"

namespace tarnlink::cli {
namespace {

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

const char* YesNo(bool ok) { return ok ? "ok" : "FAILS"; }

void PrintRecords(std::ostream& out, const FirmwareScan& scan) {
  out << "Lines:        " << scan.lines << '\n' << "Records:     ";
  for (const auto& [type, count] : scan.recordTypes) out << " S" << type << " x" << count;
  out << '\n';
  if (scan.lineNumberBad != 0)
    out << "Bad record:   line " << scan.lineNumberBad << ": " << scan.badLineReason << '\n';
}

// Blocks that continue one another are shown as one range, with their count.
void PrintBlocks(std::ostream& out, const FirmwareScan& scan) {
  out << "Blocks:       " << scan.blocks.size() << " (at most 1024 bytes each)\n";
  size_t i = 0;
  while (i < scan.blocks.size()) {
    const uint64_t start = scan.blocks[i].address;
    uint64_t end = start + scan.blocks[i].data.size();
    size_t j = i + 1;
    while (j < scan.blocks.size() && scan.blocks[j].address == end) end += scan.blocks[j++].data.size();
    out << "  " << Hex32(static_cast<uint32_t>(start)) << "-" << Hex32(static_cast<uint32_t>(end - 1)) << "  "
        << end - start << " bytes in " << j - i << (j - i == 1 ? " block\n" : " blocks\n");
    i = j;
  }
  out << "Data size:    " << scan.dataBytes << " bytes\n";
}

void PrintHeader(std::ostream& out, const FirmwareScan& scan) {
  const uint8_t* h = scan.header.data();
  uint32_t marker = 0, flash = 0, memory = 0, words = 0, kind = 0;
  uint16_t version = 0;
  GetBe32(h, marker);
  GetBe32(h + 4, flash);
  GetBe32(h + 8, memory);
  GetBe32(h + 12, words);
  GetBe16(h + kImageVersionOffset, version);
  GetBe32(h + 24, kind);
  const uint32_t imageBytes = 4 * words;  // modulo 2^32, as the check takes it
  out << "Image header at 0x00100000:\n"
      << "  marker          " << Hex32(marker) << "  (programmed to 0xAA5555AA last)\n"
      << "  flash address   " << Hex32(flash) << "  " << YesNo(flash >= 0x100000)
      << " (at least 0x00100000)\n"
      << "  memory address  " << Hex32(memory) << "  " << YesNo(memory >= 0x40000000)
      << " (at least 0x40000000)\n"
      << "  word count      " << Hex32(words) << "  flash end " << YesNo(flash + imageBytes <= 0x400000)
      << ", memory end " << YesNo(memory + imageBytes <= 0x41000000) << '\n'
      << "  version         " << VersionText(version) << " (" << version << ")\n"
      << "  image kind      " << Hex32(kind) << "  " << YesNo((kind & 0xFFFF) == 1) << " (low 16 bits 1)\n"
      << "  check           " << (scan.headerValid ? "passes" : "FAILS") << '\n';
}

// The same facts for --json.
void ReportScan(Json& fields, const FirmwareScan& scan) {
  fields.Set("fileBytes", static_cast<uint64_t>(scan.fileBytes)).Set("longEnough", scan.LongEnough());
  fields.Set("version", VersionText(scan.nameVersion)).Set("versionFromName", scan.nameVersion != 0);
  fields.Set("lines", static_cast<uint64_t>(scan.lines));
  Json records = Json::Object();
  for (const auto& [type, count] : scan.recordTypes)
    records.Set(std::string("S") + type, static_cast<uint64_t>(count));
  fields.Set("records", std::move(records));
  if (scan.lineNumberBad != 0)
    fields.Set("badRecord", Json::Object()
                                .Set("line", static_cast<uint64_t>(scan.lineNumberBad))
                                .Set("reason", scan.badLineReason));
  if (!scan.RecordsValid()) return;
  Json ranges = Json::Array();
  size_t i = 0;
  while (i < scan.blocks.size()) {
    const uint64_t start = scan.blocks[i].address;
    uint64_t end = start + scan.blocks[i].data.size();
    size_t j = i + 1;
    while (j < scan.blocks.size() && scan.blocks[j].address == end) end += scan.blocks[j++].data.size();
    ranges.Push(Json::Object()
                    .Set("start", start)
                    .Set("end", end - 1)
                    .Set("bytes", end - start)
                    .Set("blocks", static_cast<uint64_t>(j - i)));
    i = j;
  }
  fields.Set("blocks", static_cast<uint64_t>(scan.blocks.size())).Set("ranges", std::move(ranges));
  fields.Set("dataBytes", static_cast<uint64_t>(scan.dataBytes)).Set("headerValid", scan.headerValid);
}

}  // namespace

int RunInfo(CommandContext& context) {
  const std::filesystem::path path = PathFromUtf8(context.options.operands.front());
  const std::string name = Utf8FromPath(path);
  const FirmwareScan scan = ScanFirmwareFile(path);
  std::ostream& out = context.io.out;
  out << "File:         " << name << '\n';
  context.report.fields.Set("file", name);
  if (!scan.opened) {
    context.report.fields.Set("valid", false).Set("problem", "cannot be opened");
    context.report.code = kInvalidFirmwareFile;
    return Refused(context, kExitInvalidFile, name + " cannot be opened.");
  }
  out << "Size:         " << scan.fileBytes << " bytes"
      << (scan.LongEnough() ? "\n" : "  FAILS (a firmware file has at least 100000 bytes)\n")
      << "Version:      " << VersionText(scan.nameVersion)
      << (scan.nameVersion ? " (from the file name)\n" : " (the name is not KV7LNKFW.ddd)\n");
  PrintRecords(out, scan);
  if (scan.RecordsValid()) {
    PrintBlocks(out, scan);
    PrintHeader(out, scan);
  }
  ReportScan(context.report.fields, scan);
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
