/*
 * Builds on-disk firmware files for the benchmarks, predicts what the probe's flash should hold
 * after an update, and counts link traffic two ways: as raw frames for the network and as
 * enveloped bytes for a serial line. FrameLog gets these counts from the link's trace callbacks;
 * the clocks return seconds as doubles, so callers subtract two readings.
 */
#include "bench/bench_support.h"

#include <time.h>

#include <chrono>
#include <fstream>

#include "firmware/fw_files.h"
#include "firmware/image_header.h"
#include "firmware/program.h"
#include "link/envelope.h"
#include "loader/flash_ops.h"
#include "tools/mkfw.h"

namespace tarnlink::bench {

FirmwareFile MakeFirmwareFile(const std::filesystem::path& dir, uint32_t imageBytes, uint16_t version,
                              uint32_t seed) {
  mkfw::ImageOptions options;
  options.version = version;
  options.imageBytes = imageBytes;
  options.seed = seed;
  FirmwareFile file;
  file.image = mkfw::MakeFirmwareImage(options);
  const std::string text = SrecFileText(file.image, kFirmwareAddress, SrecFormat{},
                                        std::string(kFirmwareId) + " bench", kMinFirmwareFileBytes);
  // The size and the seed go into the name, so files made with different sizes or seeds in one
  // directory do not overwrite each other.
  file.path = dir / ("bench-" + std::to_string(imageBytes) + "-" + std::to_string(seed) + ".srec");
  std::ofstream(file.path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  file.fileBytes = text.size();
  return file;
}

std::vector<uint8_t> ExpectedFlash(const FirmwareFile& file) {
  std::vector<uint8_t> expected = file.image;
  // The image leaves the marker bytes erased, so they are copied over its start to match the flash
  // after the update.
  std::copy(kImageMarker.begin(), kImageMarker.end(), expected.begin());
  return expected;
}

namespace {

// The bytes the serial envelope of a frame takes on the line: DLE STX, the frame with each DLE
// doubled, DLE ETX and the checksum (doubled when it is a DLE).
uint64_t EnvelopeBytes(const uint8_t* frame, size_t length) {
  // The 5 fixed bytes are DLE STX, DLE ETX and the checksum. For example, a 3-byte frame holding
  // one DLE byte takes 3 + 5 + 1 = 9 bytes, or 10 when its XOR checksum also equals DLE.
  uint64_t bytes = length + 5;
  uint8_t checksum = 0;
  for (size_t i = 0; i < length; ++i) {
    checksum ^= frame[i];
    bytes += frame[i] == kDle;
  }
  return bytes + (checksum == kDle);
}

}  // namespace

void FrameLog::FrameSent(const uint8_t* frame, size_t length) {
  ++events;
  exchanges.push_back({length, {}});
  frameBytes += length;
  envelopeBytes += EnvelopeBytes(frame, length);
}

void FrameLog::FrameReceived(const uint8_t* frame, int count) {
  ++events;
  // A negative count is a receive that ended without a frame. It counts as an event but adds no
  // bytes.
  if (count < 0) return;
  const auto length = static_cast<size_t>(count);
  // A reply counts toward the most recent request. A frame received before any send adds to the
  // byte totals but to no exchange.
  if (!exchanges.empty()) exchanges.back().replyBytes.push_back(length);
  frameBytes += length;
  envelopeBytes += EnvelopeBytes(frame, length);
}

double WallSeconds() {
  // The steady clock's epoch is arbitrary, so only differences between two readings mean anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace tarnlink::bench
