#pragma once
// The boot loader's one-letter commands. Each is exactly one LinkTransact; retries, time-outs and
// sequence numbers belong to the link. A channel must be open (LinkOpen) first.
#include <cstdint>
#include <string>

#include "loader/loader_codes.h"

namespace tarnlink {

inline constexpr int kLoaderBufferBytes = 1500;

// 'r' then 'd'. On a full 21-byte identity: loader version, firmware version (0 when none is
// valid) and the 8 serial-number characters. A 'd' reply of another length gives 0 with both
// versions 0 and the serial number untouched.
int LdrIdentify(uint16_t& loaderVersion, uint16_t& firmwareVersion, std::string& serialNumber);

// 'e': copies length bytes of flash from address into destination.
int LdrReadMemory(uint32_t address, uint16_t length, uint8_t* destination);

// 'g': erases the sector that starts at address.
int LdrEraseSector(uint32_t address);

// 'h': programs length bytes (at most 1491) at address. value receives the reply's 32-bit value
// whenever the reply has the right length and letter.
int LdrProgramBlock(uint32_t address, uint16_t length, const uint8_t* source, uint32_t& value);

// 'q': leave the loader and start the firmware. The reply is not examined.
int LdrStartFirmware();

}  // namespace tarnlink
