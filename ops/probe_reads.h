#pragma once
// Looking at what the probe holds without changing it: the setup record that Transmit writes, and
// the firmware region read back for a backup that `update` can program again.
#include <cstdint>
#include <string>
#include <vector>

#include "loader/setup_record.h"
#include "loader/status_line.h"
#include "ops/probe_ops.h"

namespace tarnlink {

// The setup record decoded. Erased: every byte is 0xFF (no setup was ever written, or the sector
// was erased since). Malformed: the bytes cannot be a record that Transmit wrote.
struct SetupRecordView {
  enum class State { kValid, kErased, kMalformed };
  State state = State::kMalformed;
  std::string problem;                          // kMalformed: what is wrong, in the operator's words
  std::string macAddress;                       // "0A1F2E123456"
  std::string tarnIp, subnet, gateway, hostIp;  // dotted quads
  std::string configFile;
};

SetupRecordView DecodeSetupRecord(const SetupRecord& record);

struct ReadSetupResult {
  int code = 0;  // 0, or the read's code
  SetupRecord bytes{};
  SetupRecordView record;
  bool Passed() const { return code == 0; }
};

// Reads the 104 bytes at 0x6000 and decodes them.
ReadSetupResult OpReadSetup(ProbeContext& context);

struct ReadFirmwareResult {
  int code = 0;          // 0, or the failing read's code
  bool marked = false;   // the region starts with the image marker
  uint32_t address = 0;  // where the bytes start: the firmware region
  std::vector<uint8_t> bytes;
  uint32_t readFailedAddress = 0;
  bool Passed() const { return code == 0; }
};

// Reads the firmware region: up to the end of the marked image its header describes (the whole
// region when the header gives no end inside it), or the whole region with wholeRegion. Nothing
// but the header is read when the region holds no marked image. Progress goes to status.
ReadFirmwareResult OpReadFirmware(ProbeContext& context, StatusLine& status, bool wholeRegion);

// An S-record file of the bytes read, which `update` accepts and programs back byte for byte. The
// marker's four bytes are left out: the programming sequence writes the marker last itself, so a
// restore that breaks off never leaves a marked image. Padded with header records to the least
// length of a firmware file.
std::string BackupFileText(const ReadFirmwareResult& firmware, const std::string& headerText);

}  // namespace tarnlink
