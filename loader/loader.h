#pragma once
// The boot loader's one-letter commands and the operations built on them. Each command is exactly
// one link transaction; retries, time-outs and sequence numbers belong to the link. A channel must
// be open (Link::Open) first.
#include <cstdint>
#include <string>
#include <string_view>

#include "loader/loader_codes.h"
#include "loader/status_line.h"

namespace tarnlink {

class Link;

inline constexpr int kLoaderBufferBytes = 1500;

// The loader of the probe at the other end of a link. Every command builds its request in and
// receives its reply into the object's two buffers, so no two commands may run at once on one
// object.
class Loader {
 public:
  explicit Loader(Link& link) : link_(link) {}
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  Link& GetLink() { return link_; }

  // 'r' then 'd'. On a full 21-byte identity: loader version, firmware version (0 when none is
  // valid) and the 8 serial-number characters. A 'd' reply of another length gives 0 with both
  // versions 0 and the serial number untouched.
  int Identify(uint16_t& loaderVersion, uint16_t& firmwareVersion, std::string& serialNumber);

  // 'e': copies length bytes of flash from address into destination.
  int ReadMemory(uint32_t address, uint16_t length, uint8_t* destination);

  // 'g': erases the sector that starts at address.
  int EraseSector(uint32_t address);

  // 'h': programs length bytes (at most 1491) at address. value receives the reply's 32-bit value
  // whenever the reply has the right length and letter.
  int ProgramBlock(uint32_t address, uint16_t length, const uint8_t* source, uint32_t& value);

  // 'q': leave the loader and start the firmware. The reply is not examined.
  int StartFirmware();

  // Erases the 68 free sectors, then checks the boot and loader sectors and computes the CRC.
  // 0, -4008 for illegal data, or the first failing command's code.
  int EraseFlash(StatusLine& status, uint16_t& crc);
  // 0 with the CRC of the first 192 KB, -4008, or the code of the first read that failed.
  int CheckBootSectors(uint16_t& crc);
  // The same, asking status before each block read whether the operator stopped it
  // (kStoppedByOperator then).
  int CheckBootSectors(uint16_t& crc, StatusLine& status);

  // Erases the sixteen sectors of the firmware region; 0 or the first failing erase's code.
  int EraseFirmware(StatusLine& status);

  // Identifies the probe, erases sector 0x6000, programs the record, reads it back and compares.
  // 0, -4008 when the read-back differs, -1205 when the probe gave no identity (nothing is
  // erased then), or the first failing command's code.
  int WriteSetup(std::string_view tarnIp, std::string_view subnet, std::string_view gateway,
                 std::string_view hostIp, std::string_view configFile);

 private:
  int Transact(const uint8_t* end, int extraWaitMs);
  int TransactLetter(char letter, int extraWaitMs);
  bool RepliedWith(int replyLength, int wantedLength, char letter) const;
  int CheckBootSectors(uint16_t& crc, StatusLine* status);
  int CheckErased(uint32_t start, uint32_t end, uint8_t* block, StatusLine* status);

  Link& link_;
  uint8_t request_[kLoaderBufferBytes] = {};
  uint8_t reply_[kLoaderBufferBytes] = {};
};

}  // namespace tarnlink
