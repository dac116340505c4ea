#include "firmware/program.h"

#include <algorithm>
#include <cstring>

#include "firmware/fw_files.h"
#include "firmware/image_header.h"
#include "firmware/srec.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"

namespace tarnlink {
namespace {

constexpr char kInvalidFileText[] = "Invalid Firmware File!";
constexpr char kProgrammingFailedText[] = "Programming Firmware ... failed!";

// Closes the firmware file on every way out of the sequence.
class FileCloser {
 public:
  explicit FileCloser(FwTextFile& file) : file_(file) {}
  ~FileCloser() { file_.Close(); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  FwTextFile& file_;
};

}  // namespace

int FwProgramFile(Loader& loader, FwReader& reader, const std::filesystem::path& directory, uint16_t version,
                  StatusLine& status) {
  return FwProgramPath(loader, reader, FwFilePath(directory, kFirmwareId, version), status);
}

int FwProgramPath(Loader& loader, FwReader& reader, const std::filesystem::path& path, StatusLine& status,
                  const BeforeMarker& beforeMarker) {
  FwTextFile file;
  if (!file.Open(path)) return kInvalidFirmwareFile;  // the status line is left as it is
  return FwProgramOpenFile(loader, reader, file, status, beforeMarker);
}

int FwProgramOpenFile(Loader& loader, FwReader& reader, FwTextFile& file, StatusLine& status,
                      const BeforeMarker& beforeMarker) {
  FileCloser closer(file);
  const uint64_t fileBytes = file.LengthBytes();
  if (fileBytes < kMinFirmwareFileBytes) {
    status.SetText(kInvalidFileText);
    return kInvalidFirmwareFile;
  }

  status.SetText("Erasing Firmware ...");
  int result = loader.EraseFirmware(status);
  if (result != 0) {
    // A stop is not a failure of the erase: the front end says the update was stopped.
    if (result != kStoppedByOperator) status.SetText("Erasing Firmware ... failed!");
    return result;
  }

  status.SetText("Programming Firmware ...");
  reader.Restart();  // nothing read ahead of another file may reach this one
  uint8_t block[kBlockBytes];
  uint32_t unused = 0;
  for (;;) {
    // A stop between blocks leaves the image unmarked: the marker is only ever written last.
    if (status.StopRequested()) return kStoppedByOperator;
    uint32_t address = 0;
    const int length = reader.ReadBlock(file, address, block);
    if (length < 0) {
      status.SetText(kInvalidFileText);
      return kInvalidFirmwareFile;
    }
    if (length == 0) break;
    // The loader programs whole 32-bit words: fill the last one with erased-flash bytes.
    const int padded = (length + 3) & ~3;
    std::memset(block + length, 0xFF, static_cast<size_t>(padded - length));
    result = loader.ProgramBlock(address, static_cast<uint16_t>(padded), block, unused);
    if (result != 0) status.SetText("Firmware: Programming Flash ... failed!");
    status.Progress(ProgressPhase::kProgramFirmware, std::min(file.PositionBytes(), fileBytes), fileBytes);
    if (result != 0) {
      status.SetText(kProgrammingFailedText);
      return result;
    }
  }

  // Check the header as the probe holds it now. Without a successful read there is nothing to
  // check: the buffer would still hold the last block sent, not the flash.
  result = loader.ReadMemory(kFirmwareAddress, kImageHeaderBytes, block);
  if (result < 0) {
    status.SetText(kProgrammingFailedText);
    return result;
  }
  if (!ImageHeaderValid(block)) {
    status.SetText(kInvalidFileText);
    return kInvalidFirmwareFile;
  }

  if (beforeMarker) {
    result = beforeMarker();
    if (result != 0) return result;
  }

  // The marker goes last, so that only a completely programmed image is ever marked valid.
  std::memcpy(block, kImageMarker.data(), kImageMarker.size());
  result = loader.ProgramBlock(kFirmwareAddress, static_cast<uint16_t>(kImageMarker.size()), block, unused);
  if (result != 0) {
    status.SetText(kProgrammingFailedText);
    return result;
  }
  status.SetText("Programming Firmware ... passed!");
  return 0;
}

}  // namespace tarnlink
