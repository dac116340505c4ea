#pragma once
// The operator's one-line status text. Long operations write their progress into it; the only
// text operation is replacing the whole text, which must show at once.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnlink {

// The long operations' phases that report how far they are.
enum class ProgressPhase {
  kEraseFlash,       // sectors of the whole-flash erase
  kEraseFirmware,    // sectors of the firmware region
  kProgramFirmware,  // bytes of the firmware file read and programmed
  kVerifyFlash,      // bytes of the image read back and compared
  kReadFirmware,     // bytes of the firmware region read for a backup
};

// The fixed texts that the loader and the programming sequence show, by name. Their words are the
// operator's texts (ops/operator_texts.h); the status line words them.
enum class StatusStage {
  kCheckingBootSectors,  // the whole-flash erase checks the boot and loader sectors
  kErasingFirmware,      // the programming sequence erases the firmware region
  kEraseFirmwareFailed,  // ... and an erase failed
  kProgrammingFirmware,  // the blocks are being programmed
  kProgramBlockFailed,   // a block was refused
  kProgrammingFailed,    // the sequence failed
  kInvalidFirmwareFile,  // the file, or the header read back, is not a firmware image
  kProgrammingPassed,    // the image is programmed and marked
};

// The format with "%u" replaced by the number and "%%" by one percent sign, cut to the status
// line's 79 characters.
std::string FormatPercent(const char* format, uint64_t percent);

// done * 100 / total, 100 when total is 0: the one percentage of a count that every text and
// bar shows.
uint64_t ProgressPercent(uint64_t done, uint64_t total);

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  virtual void SetText(std::string_view text) = 0;

  // One of the fixed texts, by name (ops' OperatorStatusLine writes its words).
  virtual void Stage(StatusStage stage) = 0;

  // A phase of a long operation has done of total units behind it. ops' OperatorStatusLine writes
  // the phase's percentage text (ShowPercent); a front end that draws a bar or a rate works with
  // the numbers as well.
  virtual void Progress(ProgressPhase phase, uint64_t done, uint64_t total) = 0;

  // Writes format with done * 100 / total (100 when total is 0), but only when that percentage
  // differs from the last one written to this line: a new operation whose first percentage equals
  // the previous operation's last does not rewrite the line.
  void ShowPercent(const char* format, uint64_t done, uint64_t total);
  // The same with the percentage already computed (ProgressPercent), for a front end that shows
  // that one number in a bar as well.
  void ShowPercentValue(const char* format, uint64_t percent);

  // Whether the operator has asked the long operation writing into this line to stop. The erase
  // and programming loops ask before each sector or block and end with kStoppedByOperator, so a
  // stop always falls between two whole loader commands. The default never stops.
  virtual bool StopRequested() { return false; }

 private:
  uint16_t lastPercent_ = 0;
};

}  // namespace tarnlink
