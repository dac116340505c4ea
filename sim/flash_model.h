#pragma once
// The probe's 4 MiB NOR flash: 8 KB sectors below 0x10000, 64 KB sectors above. Erased bytes read
// 0xFF, an erase works on a whole sector, and programming can only clear bits (the stored byte
// becomes old AND new), so programming over unerased flash shows in what reads back.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarnlink::sim {

inline constexpr uint32_t kFlashBytes = 0x400000;
inline constexpr uint32_t kSmallSectorBytes = 0x2000;
inline constexpr uint32_t kLargeSectorBytes = 0x10000;
inline constexpr uint32_t kSmallSectorsEnd = 0x10000;  // the 8 KB sectors lie below this

// The first address of the sector holding address (address must lie inside the flash).
uint32_t SectorStart(uint32_t address);
uint32_t SectorBytes(uint32_t address);
// Whether [address, address + length) lies inside the flash (computed without overflow).
bool InFlash(uint32_t address, uint64_t length);

class FlashModel {
 public:
  FlashModel() : bytes_(kFlashBytes, 0xFF) {}

  // Erases the whole sector holding address; false when address lies outside the flash.
  bool EraseSector(uint32_t address);
  // Programs with AND semantics; returns the number of bytes that do not read back as given
  // (they held cleared bits that programming cannot set). Caller checks the range.
  uint32_t Program(uint32_t address, std::span<const uint8_t> data);
  // Raw set-up write, no AND; clipped at the end of the flash.
  void Write(uint32_t address, std::span<const uint8_t> data);
  // Clipped at the end of the flash.
  std::vector<uint8_t> Read(uint32_t address, uint32_t length) const;
  const uint8_t* Data() const { return bytes_.data(); }

  // The image file holds the raw 4 MiB. Load fails (with a reason) when the file cannot be read
  // or has another size; a missing file is reported as such so the caller can create it.
  enum class LoadResult { kLoaded, kMissing, kFailed };
  LoadResult Load(const std::string& path, std::string* error);
  // Writes a temporary file beside path, flushes it to disk and renames it over path, so that a
  // process killed at any moment leaves either the old image or the new one.
  bool SaveAtomically(const std::string& path, std::string* error) const;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace tarnlink::sim
