#pragma once
// Whole-flash erase with its boot/loader check and CRC, the firmware-region erase, and the
// percentage texts that every long operation writes into the status line.
#include <cstdint>

#include "loader/status_line.h"

namespace tarnlink {

// Flash map of the probe.
inline constexpr uint32_t kBootSectorAddress = 0x0000;
inline constexpr uint32_t kBootCodeEnd = 0x0510;  // boot code occupies 0x0000 to 0x050F
inline constexpr uint32_t kSetupRecordAddress = 0x6000;
inline constexpr uint32_t kLoaderAddress = 0x10000;     // loader sectors 0x10000 to 0x2FFFF
inline constexpr uint32_t kFirmwareAddress = 0x100000;  // sixteen 64 KB sectors
inline constexpr uint32_t kFlashBytes = 0x400000;
inline constexpr uint32_t kCheckedBytes = 0x30000;  // the CRC covers the first 192 KB

// The erases and the check themselves are Loader's (loader/loader.h): Loader::EraseFlash,
// Loader::CheckBootSectors, Loader::EraseFirmware.

// Writes format (one %u placeholder, "%%" for a percent sign) with step*100/total into the
// status line, but only when that percentage differs from the last one written to that line
// (StatusLine::ShowPercent).
void ProgressReporter(uint32_t total, uint32_t step, const char* format, StatusLine& status);

// CRC-16/ARC (reflected 0x8005, initial 0), table driven; "123456789" gives 0xBB3D.
uint16_t Crc16Update(uint16_t length, const uint8_t* data, uint16_t crc);
bool IsErasedBlock(uint16_t length, const uint8_t* data);

}  // namespace tarnlink
