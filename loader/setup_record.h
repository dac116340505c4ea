#pragma once
// The probe's network setup record: 104 bytes at flash 0x6000.
#include <array>
#include <cstdint>
#include <string_view>

namespace tarnlink {

inline constexpr size_t kSetupRecordBytes = 104;
using SetupRecord = std::array<uint8_t, kSetupRecordBytes>;

// The record starts with the probe's MAC address: the maker's prefix, then three bytes from the
// serial number; bytes 6 and 7 are FF FF. The configuration file name starts at byte 24.
inline constexpr std::array<uint8_t, 3> kMacPrefix{0x0A, 0x1F, 0x2E};
inline constexpr size_t kSetupNameOffset = 24;

// Dotted-quad IPv4 text to a 32-bit value (first number in the top byte); 0xFFFFFFFF when the
// text is not a valid address.
uint32_t ParseDottedQuad(std::string_view text);

// The record for a probe with this serial number (at least 6 characters; missing ones count as
// '0'). The bytes after the name's terminator are 0xFF.
SetupRecord BuildSetupRecord(std::string_view serialNumber, std::string_view tarnIp, std::string_view subnet,
                             std::string_view gateway, std::string_view hostIp, std::string_view configFile);

// Loader::WriteSetup (loader/loader.h) erases, programs and reads back this record.

}  // namespace tarnlink
