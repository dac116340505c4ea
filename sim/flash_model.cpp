/*
 * Sector geometry and FlashModel's in-memory operations: an erase sets a whole sector to 0xFF,
 * Program ANDs data into the cells and counts bytes that differ from what was given, and Write and
 * Read copy raw bytes clipped at the end of the flash.
 */
#include "sim/flash_model.h"

#include <algorithm>
#include <cstring>

namespace tarnlink::sim {

// The mask works because both sector sizes are powers of two and each sector is aligned to its
// size: 0x23456 gives 0x20000, 0x3456 gives 0x2000.
uint32_t SectorStart(uint32_t address) { return address & ~(SectorBytes(address) - 1); }

uint32_t SectorBytes(uint32_t address) {
  return address < kSmallSectorsEnd ? kSmallSectorBytes : kLargeSectorBytes;
}

// Subtracting from kFlashBytes instead of adding to address cannot overflow: address 0x3FFFFF with
// length 1 passes, with length 2 fails.
bool InFlash(uint32_t address, uint64_t length) {
  return address < kFlashBytes && length <= kFlashBytes - address;
}

bool FlashModel::EraseSector(uint32_t address) {
  if (address >= kFlashBytes) return false;
  const uint32_t start = SectorStart(address);
  std::fill_n(bytes_.begin() + start, SectorBytes(address), uint8_t{0xFF});
  return true;
}

// No range check here; address plus data.size() must lie inside the flash.
uint32_t FlashModel::Program(uint32_t address, std::span<const uint8_t> data) {
  // Eight cells at a time; programming clears bits only, so the common case of erased cells
  // reads back as written and needs no byte-by-byte count.
  uint8_t* cells = bytes_.data() + address;
  const uint8_t* in = data.data();
  uint32_t mismatches = 0;
  size_t i = 0;
  for (; i + 8 <= data.size(); i += 8) {
    uint64_t word, wanted;
    std::memcpy(&word, cells + i, 8);
    std::memcpy(&wanted, in + i, 8);
    word &= wanted;
    std::memcpy(cells + i, &word, 8);
    if (word == wanted) continue;
    // Only a word that differs is recounted byte by byte.
    for (size_t k = i; k < i + 8; ++k) mismatches += cells[k] != in[k];
  }
  for (; i < data.size(); ++i) {
    cells[i] &= in[i];
    mismatches += cells[i] != in[i];
  }
  return mismatches;
}

void FlashModel::Write(uint32_t address, std::span<const uint8_t> data) {
  // An address outside the flash writes nothing.
  if (address >= kFlashBytes) return;
  const size_t n = std::min<size_t>(data.size(), kFlashBytes - address);
  std::copy_n(data.begin(), n, bytes_.begin() + address);
}

std::vector<uint8_t> FlashModel::Read(uint32_t address, uint32_t length) const {
  if (address >= kFlashBytes) return {};
  const size_t n = std::min<size_t>(length, kFlashBytes - address);
  return {bytes_.begin() + address, bytes_.begin() + address + n};
}

}  // namespace tarnlink::sim
