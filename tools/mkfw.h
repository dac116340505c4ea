#pragma once
// Writing Motorola S-record files: the firmware maker tarnix-mkfw, and tests and benchmarks that
// need real firmware files, build their files with these functions.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnlink::mkfw {

enum class LineEnd { kCrLf, kLf };

struct SrecFormat {
  int addressBytes = 4;         // 2: S1 records (S9 end), 3: S2 (S8 end), 4: S3 (S7 end)
  int dataBytesPerRecord = 32;  // 1 to MaxRecordDataBytes(addressBytes)
  LineEnd lineEnd = LineEnd::kCrLf;
};

// The largest data field a record with this address width can carry (the count byte is 255 at most).
int MaxRecordDataBytes(int addressBytes);

// One record line with its line end. type is the digit after the 'S' (0 to 9); the address field
// is as wide as the type demands (2 bytes for 0, 1, 5, 9; 3 for 2, 8; 4 for 3, 7).
std::string SrecRecord(int type, uint32_t address, std::span<const uint8_t> data, LineEnd lineEnd);

// Why these bytes cannot be written at this address in this format; empty when they can.
std::string CheckSrecFormat(const SrecFormat& format, uint32_t address, uint64_t bytes);

// A whole file: an S0 record with headerText, the data records in address order, S0 records
// that pad the text to exactly minFileBytes when it is shorter (at least that many when the
// shortfall is below 13 bytes), and the end record naming address. The format must pass
// CheckSrecFormat. Padding lines keep the chosen line end, except that one line may end in the
// other one where only that reaches the exact size.
std::string SrecFileText(std::span<const uint8_t> bytes, uint32_t address, const SrecFormat& format,
                         std::string_view headerText, uint64_t minFileBytes = 0);

struct ImageOptions {
  uint16_t version = 1;             // kept big-endian at header offset 16
  uint32_t imageBytes = 64 * 1024;  // header included; at least 32
  uint32_t flashAddress = 0x100000;
  uint32_t memoryAddress = 0x40000000;
  uint32_t seed = 1;  // the payload behind the header is pseudo-random from it
};

// The largest image whose header passes the probe's check at the default addresses.
inline constexpr uint32_t kMaxImageBytes = 0x300000;

// A firmware image: the 32-byte image header (marker bytes left erased, flash and memory address,
// the word count covering the image, image kind 1, the version) and a seeded payload.
std::vector<uint8_t> MakeFirmwareImage(const ImageOptions& options);

}  // namespace tarnlink::mkfw
