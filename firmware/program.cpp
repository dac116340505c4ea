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

// Programs the blocks in file order, asking before each whether the operator stopped it, and
// once more after the last, where the file's end or its fault was found.
int ProgramFileBlocks(Loader& loader, const FwFileBlocks& file, StatusLine& status) {
  uint8_t block[kBlockBytes + 3];
  uint32_t unused = 0;
  for (const FwBlock& fileBlock : file.blocks) {
    // A stop between blocks leaves the image unmarked: the marker is only ever written last.
    if (status.StopRequested()) return kStoppedByOperator;
    const auto length = static_cast<int>(fileBlock.data.size());
    std::memcpy(block, fileBlock.data.data(), fileBlock.data.size());
    // The loader programs whole 32-bit words: fill the last one with erased-flash bytes.
    const int padded = (length + 3) & ~3;
    std::memset(block + length, 0xFF, static_cast<size_t>(padded - length));
    const int result = loader.ProgramBlock(fileBlock.address, static_cast<uint16_t>(padded), block, unused);
    if (result != 0) status.Stage(StatusStage::kProgramBlockFailed);
    status.Progress(ProgressPhase::kProgramFirmware, std::min(fileBlock.fileBytesRead, file.fileBytes),
                    file.fileBytes);
    if (result != 0) {
      status.Stage(StatusStage::kProgrammingFailed);
      return result;
    }
  }
  if (status.StopRequested()) return kStoppedByOperator;
  if (file.complete) return 0;
  status.Stage(StatusStage::kInvalidFirmwareFile);
  return kInvalidFirmwareFile;
}

// Reads the header as the probe holds it now, checks it, and marks the image last.
int CheckAndMark(Loader& loader, StatusLine& status, const BeforeMarker& beforeMarker) {
  // Without a successful read there is nothing to check: the buffer would still hold whatever it
  // held before, not the flash.
  uint8_t header[kImageHeaderBytes];
  int result = loader.ReadMemory(kFirmwareAddress, kImageHeaderBytes, header);
  if (result < 0) {
    status.Stage(StatusStage::kProgrammingFailed);
    return result;
  }
  if (!ImageHeaderValid(header)) {
    status.Stage(StatusStage::kInvalidFirmwareFile);
    return kInvalidFirmwareFile;
  }
  if (beforeMarker) {
    result = beforeMarker();
    if (result != 0) return result;
  }
  // The marker goes last, so that only a completely programmed image is ever marked valid.
  uint8_t marker[kImageMarker.size()];
  std::memcpy(marker, kImageMarker.data(), kImageMarker.size());
  uint32_t unused = 0;
  result = loader.ProgramBlock(kFirmwareAddress, static_cast<uint16_t>(kImageMarker.size()), marker, unused);
  if (result != 0) {
    status.Stage(StatusStage::kProgrammingFailed);
    return result;
  }
  status.Stage(StatusStage::kProgrammingPassed);
  return 0;
}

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
  FwFileBlocks contents;
  // A file too short to be firmware is not read at all.
  if (file.LengthBytes() >= kMinFirmwareFileBytes) contents = FwReadFileBlocks(reader, file);
  contents.fileBytes = file.LengthBytes();
  file.Close();
  return FwProgramBlocks(loader, contents, status, beforeMarker);
}

int FwProgramBlocks(Loader& loader, const FwFileBlocks& file, StatusLine& status,
                    const BeforeMarker& beforeMarker) {
  if (file.fileBytes < kMinFirmwareFileBytes) {
    status.Stage(StatusStage::kInvalidFirmwareFile);
    return kInvalidFirmwareFile;
  }

  status.Stage(StatusStage::kErasingFirmware);
  int result = loader.EraseFirmware(status);
  if (result != 0) {
    // A stop is not a failure of the erase: the front end says the update was stopped.
    if (result != kStoppedByOperator) status.Stage(StatusStage::kEraseFirmwareFailed);
    return result;
  }

  status.Stage(StatusStage::kProgrammingFirmware);
  result = ProgramFileBlocks(loader, file, status);
  if (result != 0) return result;
  return CheckAndMark(loader, status, beforeMarker);
}

}  // namespace tarnlink
