/*
 * Simulates the probe's loader: RunLoaderCommand dispatches on a request's first byte to a handler
 * that builds the reply bytes, an optional description for verbose output, and flags telling
 * whether the flash changed or the firmware starts. Multi-byte numbers in requests and replies are
 * big-endian. ProbeConfig's faults alter the behaviour on purpose: an 'r' echo, a short identity,
 * refused erases or programs at chosen addresses, and worn bytes whose low bit flips after
 * programming. FillFactoryFlash lays down boot and loader code, and LoadedFirmwareVersion takes
 * the version from the config or from the image header.
 */
#include "sim/loader_core.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tarnlink::sim {
namespace {

constexpr uint32_t kLoaderStart = 0x10000;
constexpr uint32_t kLoaderSectorsBytes = 0x20000;  // the sectors at 0x10000 and 0x20000
constexpr uint32_t kFirmwareStart = 0x100000;
// A read reply carries 7 header bytes, so it can return at most 1491 data bytes.
constexpr size_t kMaxReplyPayload = 1498;
constexpr uint8_t kStatusOk = 0;
constexpr uint8_t kStatusFailed = 1;
constexpr uint8_t kStatusBadRequest = 2;
// The probe boots an image whose header begins with this marker; our images keep their version in
// the header's bytes 16-17.
constexpr std::array<uint8_t, 4> kImageMarker{0xAA, 0x55, 0x55, 0xAA};
constexpr size_t kImageVersionOffset = 16;

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void PutBe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Code-like bytes that are never 0xFF, so that each one counts as data in a blank check.
uint8_t CodeByte(uint32_t index, uint8_t salt) {
  // Example: index 0 with salt 0x21 gives 0x21; a result of 0xFF is replaced by 0x5A.
  const auto b = static_cast<uint8_t>(index * 37u + (index >> 8) * 11u + salt);
  return b == 0xFF ? 0x5A : b;
}

std::string Hex(uint32_t v) {
  char text[16];
  // Six hex digits at least: 0x10000 prints as "0x010000".
  std::snprintf(text, sizeof text, "0x%06X", v);
  return text;
}

// The boot sector and the loader sectors hold the code that is running; the loader never erases them.
bool Protected(uint32_t sector, const ProbeConfig& config) {
  // Covers sector 0 and the sectors from 0x10000 up to but excluding 0x30000, and only when the
  // config asks for protection.
  return config.protectLoaderSectors &&
         (sector == 0 || (sector >= kLoaderStart && sector < kLoaderStart + kLoaderSectorsBytes));
}

// Every unknown or malformed request gets the single byte '?'.
LoaderOutcome Unknown(std::span<const uint8_t> request, bool describe) {
  LoaderOutcome out;
  out.reply = {'?'};
  if (!describe) return out;
  out.description = request.empty() ? "empty request: ?"
                                    : "malformed request '" + std::string(1, static_cast<char>(request[0])) +
                                          "' (" + std::to_string(request.size()) + " bytes): ?";
  return out;
}

LoaderOutcome Identity(const FlashModel& flash, const ProbeConfig& config) {
  LoaderOutcome out;
  // The reply is 'd', the loader version, 0x3000 plus the firmware version, the flash size, an
  // 8-byte serial and four zero bytes: 21 bytes, or 20 with shortIdentity.
  const uint16_t firmware = LoadedFirmwareVersion(flash, config);
  out.reply = {'d'};
  PutBe16(out.reply, config.loaderVersion);
  // Firmware version 5 goes out as 0x3005.
  PutBe16(out.reply, static_cast<uint16_t>(0x3000 + firmware));
  PutBe32(out.reply, kFlashBytes);  // skipped by the tool: the flash size
  std::string serial = config.serialNumber;
  // The serial is padded with '0' or cut to 8 characters: "123" becomes "12300000".
  serial.resize(8, '0');
  out.reply.insert(out.reply.end(), serial.begin(), serial.end());
  PutBe32(out.reply, 0);  // not read by the tool
  if (config.faults.shortIdentity) out.reply.pop_back();
  if (!config.verbose) return out;
  out.description = "'d': loader " + std::to_string(config.loaderVersion) + ", firmware " +
                    std::to_string(firmware) + ", serial " + serial +
                    (config.faults.shortIdentity ? " (20 bytes)" : "");
  return out;
}

LoaderOutcome ReadMemory(std::span<const uint8_t> request, const FlashModel& flash, bool describe) {
  // A read request is exactly 'e', a 4-byte address and a 2-byte length.
  if (request.size() != 7) return Unknown(request, describe);
  const uint32_t address = Be32(&request[1]);
  const uint16_t length = Be16(&request[5]);
  LoaderOutcome out;
  if (describe) out.description = "'e' " + Hex(address) + " " + std::to_string(length);
  out.reply = {'e'};
  // Length 1491 passes, since 1491 + 7 = 1498; 1492 is refused.
  if (!InFlash(address, length) || length + 7u > kMaxReplyPayload) {
    out.reply.push_back(kStatusFailed);  // too short to pass for data: the tool sees a malformed reply
    if (describe) out.description += ": refused";
    return out;
  }
  // A good reply echoes address and length before the data.
  PutBe32(out.reply, address);
  PutBe16(out.reply, length);
  const auto data = flash.Read(address, length);
  out.reply.insert(out.reply.end(), data.begin(), data.end());
  return out;
}

LoaderOutcome EraseSector(std::span<const uint8_t> request, FlashModel& flash, const ProbeConfig& config) {
  // An erase request is exactly 'g' and a 4-byte address.
  if (request.size() != 5) return Unknown(request, config.verbose);
  const uint32_t address = Be32(&request[1]);
  LoaderOutcome out;
  uint8_t status = kStatusOk;
  // The address must start a sector: 0x12000 lies in the 64 KB sector at 0x10000 and is refused.
  if (address >= kFlashBytes || SectorStart(address) != address || Protected(address, config) ||
      config.faults.eraseFailAt.count(address) != 0) {
    status = kStatusFailed;
  } else {
    flash.EraseSector(address);
    out.flashChanged = true;
  }
  out.reply = {'g', status};
  if (config.verbose) out.description = "'g' " + Hex(address) + ": status " + std::to_string(status);
  return out;
}

LoaderOutcome ProgramBlock(std::span<const uint8_t> request, FlashModel& flash, const ProbeConfig& config) {
  // The 7-byte header must be present before the length can be read.
  if (request.size() < 7) return Unknown(request, config.verbose);
  const uint32_t address = Be32(&request[1]);
  const uint16_t length = Be16(&request[5]);
  LoaderOutcome out;
  uint8_t status = kStatusOk;
  uint32_t mismatches = 0;
  // The stated length must match the bytes that follow, otherwise status 2.
  if (request.size() != 7u + length) {
    status = kStatusBadRequest;
  } else if (!InFlash(address, length) || config.faults.programFailAt.count(address) != 0) {
    status = kStatusFailed;
  } else {
    mismatches = flash.Program(address, request.subspan(7));
    // Each worn address inside the programmed range has its low bit flipped after programming; the
    // comparison in 64 bits avoids overflow at the flash's end.
    for (auto worn = config.faults.wornBytesAt.lower_bound(address);
         worn != config.faults.wornBytesAt.end() && *worn < uint64_t{address} + length; ++worn) {
      const uint8_t flipped = static_cast<uint8_t>(flash.Read(*worn, 1)[0] ^ 0x01);
      flash.Write(*worn, std::span<const uint8_t>(&flipped, 1));
    }
    // A zero-length program succeeds but reports no change.
    out.flashChanged = length > 0;
  }
  out.reply = {'h', status};
  // The count comes from Program alone and excludes the worn-byte flips.
  PutBe32(out.reply, mismatches);  // skipped by the tool: bytes that did not read back as written
  if (!config.verbose) return out;
  out.description = "'h' " + Hex(address) + " " + std::to_string(length) + ": status " +
                    std::to_string(status) +
                    (mismatches ? ", " + std::to_string(mismatches) + " bytes differ" : "");
  return out;
}

}  // namespace

void FillFactoryFlash(FlashModel& flash, const ProbeConfig& config) {
  // Boot code stays within the small-sector region; probeBytes overwrite it from byte 32 while
  // they fit.
  std::vector<uint8_t> boot(std::min(config.bootCodeBytes, kSmallSectorsEnd));
  for (uint32_t i = 0; i < boot.size(); ++i) boot[i] = CodeByte(i, 0x21);
  for (uint32_t i = 0; i < config.probeBytes.size() && 32 + i < boot.size(); ++i)
    boot[32 + i] = config.probeBytes[i];
  flash.Write(0, boot);

  // The loader's length in the tool's own 32-bit arithmetic, so that a word that wraps there
  // (0xFFFFFFFF ends the loader at 0x1003C) describes this loader the same way.
  const uint32_t loaderBytes = std::min<uint32_t>(64u + 4u * config.loaderWordCount, kLoaderSectorsBytes);
  // At least 16 bytes, so the word count at loader bytes 12 to 15 always fits; it is stored
  // big-endian there.
  std::vector<uint8_t> loader(std::max<uint32_t>(loaderBytes, 16));
  for (uint32_t i = 0; i < loader.size(); ++i) loader[i] = CodeByte(i, 0x47);
  for (int i = 0; i < 4; ++i) loader[12 + i] = static_cast<uint8_t>(config.loaderWordCount >> (24 - 8 * i));
  flash.Write(kLoaderStart, loader);
}

uint16_t LoadedFirmwareVersion(const FlashModel& flash, const ProbeConfig& config) {
  // A negative configured version means the version is read from the flash.
  if (config.firmwareVersion >= 0) return static_cast<uint16_t>(config.firmwareVersion);
  const uint8_t* header = flash.Data() + kFirmwareStart;
  // Without the marker, as on erased flash reading 0xFF, the version is 0.
  if (!std::equal(kImageMarker.begin(), kImageMarker.end(), header)) return 0;
  return Be16(header + kImageVersionOffset);
}

LoaderOutcome RunLoaderCommand(std::span<const uint8_t> request, FlashModel& flash,
                               const ProbeConfig& config) {
  // An empty request has no command byte and gets '?'.
  if (request.empty()) return Unknown(request, config.verbose);
  LoaderOutcome out;
  switch (request[0]) {
    case 'r':
      // With echoR the probe answers a lone 'r' instead of "RDY".
      out.reply = config.faults.echoR ? std::vector<uint8_t>{'r'} : std::vector<uint8_t>{'R', 'D', 'Y'};
      out.description = config.faults.echoR ? "'r': r" : "'r'";
      return out;
    case 'd':
      return Identity(flash, config);
    case 'e':
      return ReadMemory(request, flash, config.verbose);
    case 'g':
      return EraseSector(request, flash, config);
    case 'h':
      return ProgramBlock(request, flash, config);
    case 'q':
      out.reply = {'q'};
      // The caller acts on startsFirmware; the reply itself is just 'q'.
      out.startsFirmware = true;
      out.description = "'q': firmware started";
      return out;
    default:
      return Unknown(request, config.verbose);
  }
}

}  // namespace tarnlink::sim
