#include "loader/flash_ops.h"

#include <array>
#include <cstring>

#include "loader/fields.h"
#include "loader/loader.h"

namespace tarnlink {

namespace {

constexpr uint32_t kSmallSectorBytes = 0x2000;
constexpr uint32_t kLargeSectorBytes = 0x10000;
// The free 8 KB sectors between the boot sector and the loader.
constexpr uint32_t kFirstSmallFreeSector = 0x2000;
constexpr uint32_t kSmallFreeSectorsEnd = kLoaderAddress;
// The loader's two 64 KB sectors are kept; everything from here to the end of flash is erased.
constexpr uint32_t kLoaderEnd = 0x30000;
constexpr uint32_t kFirmwareSectors = 16;
constexpr uint32_t kFlashSectorsToErase = 68;

constexpr uint16_t kCheckBlockBytes = 1024;
constexpr uint32_t kLoaderWordCountOffset = 12;  // N: the loader fills 64 + 4 * N bytes
constexpr uint32_t kLoaderHeaderBytes = 64;
// Bytes 32 to 39 of the boot sector differ from probe to probe; the CRC counts them as zeros so
// that every probe with the same boot code and loader shows the same CRC.
constexpr size_t kProbeBytesOffset = 32;
constexpr size_t kProbeBytesLength = 8;

}  // namespace

// Walks the blocks from start while below end; every block must read as erased flash. A status
// line, when given, is asked before each read whether the operator stopped the check.
// 0, kIllegalData, kStoppedByOperator, or the code of the read that failed.
int Loader::CheckErased(uint32_t start, uint32_t end, uint8_t* block, StatusLine* status) {
  for (uint32_t address = start; address < end; address += kCheckBlockBytes) {
    if (status != nullptr && status->StopRequested()) return kStoppedByOperator;
    const int rc = ReadMemory(address, kCheckBlockBytes, block);
    if (rc != 0) return rc;
    if (!IsErasedBlock(kCheckBlockBytes, block)) return kIllegalData;
  }
  return 0;
}

int Loader::EraseFlash(StatusLine& status, uint16_t& crc) {
  int error = 0;
  uint32_t step = 0;
  auto eraseAndReport = [&](uint32_t address) {
    // After the first failure no further sector is touched, but the progress still runs to 100%.
    // A stop ends the walk where it is: the operator wants the line back, not a full bar.
    if (error == kStoppedByOperator) return;
    if (error == 0 && status.StopRequested()) {
      error = kStoppedByOperator;
      return;
    }
    if (error == 0) error = EraseSector(address);
    ++step;
    status.Progress(ProgressPhase::kEraseFlash, step, kFlashSectorsToErase);
  };
  for (uint32_t a = kFirstSmallFreeSector; a < kSmallFreeSectorsEnd; a += kSmallSectorBytes) {
    eraseAndReport(a);
  }
  for (uint32_t a = kLoaderEnd; a < kFlashBytes; a += kLargeSectorBytes) {
    eraseAndReport(a);
  }
  if (error != 0) return error;

  status.Stage(StatusStage::kCheckingBootSectors);
  return CheckBootSectors(crc, &status);
}

int Loader::CheckBootSectors(uint16_t& crc) { return CheckBootSectors(crc, nullptr); }

int Loader::CheckBootSectors(uint16_t& crc, StatusLine& status) { return CheckBootSectors(crc, &status); }

// Any read that fails ends the check with that read's code: judging or folding bytes that no
// read delivered would pass or fail a probe on stale data, and show a CRC of nothing. The check
// reads 192 KB and more, minutes on a slow serial line: a stop may end it between two blocks (the
// flash is erased by then; only its verdict and the CRC are lost).
int Loader::CheckBootSectors(uint16_t& crc, StatusLine* status) {
  std::array<uint8_t, kCheckBlockBytes> block{};

  // The boot code occupies the start of the boot sector; the rest must be erased. The last block
  // reaches into the freshly erased sector at 0x2000.
  int rc = CheckErased(kBootCodeEnd, kSmallSectorBytes, block.data(), status);
  if (rc != 0) return rc;

  // The loader's own header says how long it is; the rest of its two sectors must be erased.
  rc = ReadMemory(kLoaderAddress, kCheckBlockBytes, block.data());
  if (rc != 0) return rc;
  uint32_t wordCount = 0;
  GetBe32(block.data() + kLoaderWordCountOffset, wordCount);
  const uint32_t loaderEnd = kLoaderAddress + kLoaderHeaderBytes + 4 * wordCount;  // wraps as 32 bits
  rc = CheckErased(loaderEnd, kLoaderEnd, block.data(), status);
  if (rc != 0) return rc;

  uint16_t sum = 0;
  for (uint32_t address = 0; address < kCheckedBytes; address += kCheckBlockBytes) {
    if (status != nullptr && status->StopRequested()) return kStoppedByOperator;
    rc = ReadMemory(address, kCheckBlockBytes, block.data());
    if (rc != 0) return rc;
    if (address == kBootSectorAddress) {
      std::memset(block.data() + kProbeBytesOffset, 0, kProbeBytesLength);
    }
    sum = Crc16Update(kCheckBlockBytes, block.data(), sum);
  }
  crc = sum;
  return 0;
}

int Loader::EraseFirmware(StatusLine& status) {
  int error = 0;
  for (uint32_t step = 1; step <= kFirmwareSectors; ++step) {
    if (error == 0 && status.StopRequested()) return kStoppedByOperator;
    if (error == 0) error = EraseSector(kFirmwareAddress + (step - 1) * kLargeSectorBytes);
    status.Progress(ProgressPhase::kEraseFirmware, step, kFirmwareSectors);
  }
  return error;
}

}  // namespace tarnlink
