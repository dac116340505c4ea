#pragma once
// A firmware file looked at offline, without a probe: its records, the flash blocks the
// programming sequence would send, the image header those blocks place at the start of the
// firmware region, and the version its name carries. tarnlink-cli's `info` prints it; `update` refuses a file
// that fails it before anything is erased, and `--verify` compares the probe's flash with it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/image_header.h"
#include "firmware/srec.h"

namespace tarnlink {

// A flash block of the file, as the programming sequence sends it.
using FileBlock = FwBlock;

// A run of flash bytes at consecutive addresses.
struct FlashSegment {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

// The file read once (its blocks, records and lines up to the end or the first bad line, in
// FwFileBlocks) and judged. Update programs these very blocks: the file is not read again.
struct FirmwareScan : FwFileBlocks {
  bool opened = false;
  std::string badLineReason;  // why line LineNumberBad() is not a valid record
  uint64_t dataBytes = 0;     // sum of the blocks' lengths
  // First data address outside the firmware region 0x100000..0x1FFFFF, the only flash that
  // Update erases; valid when outsideRegion is set.
  bool outsideRegion = false;
  uint64_t outsideAddress = 0;
  std::array<uint8_t, kImageHeaderBytes> header{};  // as programmed, 0xFF where the file has no data
  bool headerValid = false;
  uint16_t nameVersion = 0;  // from a KV7LNKFW.ddd name; 0 when the name carries none

  // First line that is not a valid record (1-based), 0: none.
  uint64_t LineNumberBad() const { return problem.lineNumber; }
  bool ReadError() const { return problem.readError; }
  bool LongEnough() const;
  bool RecordsValid() const { return opened && complete; }
  // Whether the programming sequence would accept the file (given a probe that programs it).
  bool Acceptable() const { return RecordsValid() && LongEnough() && !outsideRegion && headerValid; }
  // The first reason the file would be refused, for a message; empty when acceptable.
  std::string Problem() const;
};

// Why a line was refused, in words an operator can act on.
std::string BadLineReason(const FwReadProblem& problem);

// Reads the file once through reader (which starts afresh) and judges it.
FirmwareScan ScanFirmwareFile(FwReader& reader, const std::filesystem::path& path);

// The flash contents after programming these blocks into erased flash and marking the image:
// flash bits only go from 1 to 0, so overlapping data combine by AND, and the marker is
// programmed over the header's first four bytes (unless marked is false: the image as it stands
// just before its marker). Sorted by address, no two segments touching.
std::vector<FlashSegment> ExpectedFlash(const std::vector<FileBlock>& blocks, bool marked = true);

inline constexpr uint32_t kFirmwareRegionEnd = 0x200000;  // one past the region Update erases

}  // namespace tarnlink
