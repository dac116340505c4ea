#pragma once
// A firmware file looked at offline, without a probe: its records, the flash blocks the
// programming sequence would send, the image header those blocks place at the start of the
// firmware region, and the version its name carries. tarnlink-cli's `info` prints it; `update` refuses a file
// that fails it before anything is erased, and `--verify` compares the probe's flash with it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "firmware/image_header.h"

namespace tarnlink {

struct FileBlock {
  uint32_t address = 0;
  std::vector<uint8_t> data;
};

// A run of flash bytes at consecutive addresses.
struct FlashSegment {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

struct FirmwareScan {
  bool opened = false;
  uint64_t fileBytes = 0;
  uint64_t lines = 0;                    // lines read up to the end, or up to the first bad one
  std::map<char, uint64_t> recordTypes;  // record type character ('0' to '9', ...) to count
  uint64_t lineNumberBad = 0;            // first line that is not a valid record (1-based), 0: none
  std::string badLineReason;
  bool readError = false;
  std::vector<FileBlock> blocks;  // in file order, as the programming sequence sends them
  uint64_t dataBytes = 0;         // sum of the blocks' lengths
  // First data address outside the firmware region 0x100000..0x1FFFFF, the only flash that
  // Update erases; valid when outsideRegion is set.
  bool outsideRegion = false;
  uint64_t outsideAddress = 0;
  std::array<uint8_t, kImageHeaderBytes> header{};  // as programmed, 0xFF where the file has no data
  bool headerValid = false;
  uint16_t nameVersion = 0;  // from a KV7LNKFW.ddd name; 0 when the name carries none

  bool LongEnough() const;
  bool RecordsValid() const { return opened && !readError && lineNumberBad == 0; }
  // Whether the programming sequence would accept the file (given a probe that programs it).
  bool Acceptable() const { return RecordsValid() && LongEnough() && !outsideRegion && headerValid; }
  // The first reason the file would be refused, for a message; empty when acceptable.
  std::string Problem() const;
};

FirmwareScan ScanFirmwareFile(const std::filesystem::path& path);

// The flash contents after programming these blocks into erased flash and marking the image:
// flash bits only go from 1 to 0, so overlapping data combine by AND, and the marker is
// programmed over the header's first four bytes (unless marked is false: the image as it stands
// just before its marker). Sorted by address, no two segments touching.
std::vector<FlashSegment> ExpectedFlash(const std::vector<FileBlock>& blocks, bool marked = true);

inline constexpr uint32_t kFirmwareRegionEnd = 0x200000;  // one past the region Update erases

}  // namespace tarnlink
