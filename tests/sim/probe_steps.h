#pragma once
// Steps that the in-process probe's tests take against it and against the simulated probe over
// UDP, which must find the same: what an operator's Connect, Erase and Update do to a probe
// through a test's own link and loader, and one frame sent bare to the in-process probe.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/program.h"
#include "firmware/srec_write.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/link_under_test.h"
#include "testkit/recording_status.h"
#include "testkit/temp_dir.h"
#include "tools/mkfw.h"

namespace tarnlink::sim {

inline constexpr uint32_t kFirmwareAddress = 0x100000;

struct FirmwareFile {
  std::vector<uint8_t> image;
  std::filesystem::path path;
};

// A firmware file of this version in dir, as tarnix-mkfw makes one (S3 records, padded to a size
// the programming sequence accepts).
inline FirmwareFile WriteFirmwareFile(const testing::TempDir& dir, uint16_t version) {
  FirmwareFile file;
  file.image = mkfw::MakeFirmwareImage({.version = version, .imageBytes = 24 * 1024, .seed = version});
  const std::string text =
      SrecFileText(file.image, kFirmwareAddress, SrecFormat{}, "probe steps", kMinFirmwareFileBytes);
  file.path = dir.WriteFile("KV7LNKFW." + std::to_string(version), text);
  return file;
}

struct UpdateRun {
  int open = 1, identify = 1, erase = 1, program = 1;
  uint16_t loaderVersion = 0, firmwareVersion = 0, crc = 0;
  std::string serialNumber;
};

inline UpdateRun EraseAndUpdate(testing::LinkUnderTest& t, const std::string& spec,
                                const std::filesystem::path& firmware) {
  UpdateRun run;
  testing::RecordingStatus status(testing::RecordingStatus::Keep::kCurrentText);
  run.open = t.link_.Open(spec);
  if (run.open != 0) return run;
  run.identify = t.loader_.Identify(run.loaderVersion, run.firmwareVersion, run.serialNumber);
  run.erase = t.loader_.EraseFlash(status, run.crc);
  run.program = FwProgramPath(t.loader_, t.reader_, firmware, status);
  t.link_.Close();
  return run;
}

// Sends one datagram through the in-process probe's socket and returns its answer (empty: none).
inline std::vector<uint8_t> ExchangeBare(testing::FakeUdpSocket& socket, const std::vector<uint8_t>& frame) {
  socket.Send(frame.data(), frame.size());
  std::vector<uint8_t> reply(2048);
  const int length = socket.WaitReadable(0, 1000) > 0 ? socket.Receive(reply.data(), reply.size()) : 0;
  reply.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return reply;
}

}  // namespace tarnlink::sim
