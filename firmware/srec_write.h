#pragma once
// Writing Motorola S-record files, beside the reader (firmware/srec.h): the backup that
// tarnlink-cli saves, the firmware maker tarnix-mkfw, and tests and benchmarks that need real
// firmware files write their records here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnlink {

enum class SrecLineEnd { kCrLf, kLf };

struct SrecFormat {
  int addressBytes = 4;         // 2: S1 records (S9 end), 3: S2 (S8 end), 4: S3 (S7 end)
  int dataBytesPerRecord = 32;  // 1 to MaxRecordDataBytes(addressBytes)
  SrecLineEnd lineEnd = SrecLineEnd::kCrLf;
};

// The largest data field a record with this address width can carry (the count byte is 255 at most).
int MaxRecordDataBytes(int addressBytes);

// One record line with its line end. type is the digit after the 'S' (0 to 9); the address field
// is as wide as the type demands (2 bytes for 0, 1, 5, 9; 3 for 2, 8; 4 for 3, 7).
std::string SrecRecord(int type, uint32_t address, std::span<const uint8_t> data, SrecLineEnd lineEnd);

// Why these bytes cannot be written at this address in this format; empty when they can.
std::string CheckSrecFormat(const SrecFormat& format, uint32_t address, uint64_t bytes);

// A whole file: an S0 record with headerText, the data records in address order, S0 records
// that pad the text to exactly minFileBytes when it is shorter (at least that many when the
// shortfall is below 13 bytes), and the end record naming address. The format must pass
// CheckSrecFormat. Padding lines keep the chosen line end, except that one line may end in the
// other one where only that reaches the exact size.
std::string SrecFileText(std::span<const uint8_t> bytes, uint32_t address, const SrecFormat& format,
                         std::string_view headerText, uint64_t minFileBytes = 0);

}  // namespace tarnlink
