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

// The percentage text of a phase: one "%u" for the number and "%%" for a percent sign.
const char* ProgressFormat(ProgressPhase phase);

// The phase's percentage text with the number filled in, as the status line shows it.
std::string ProgressText(ProgressPhase phase, uint64_t percent);

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  virtual void SetText(std::string_view text) = 0;

  // A phase of a long operation has done of total units behind it. The default writes the phase's
  // percentage text (ShowPercent), so the line reads as it always has; a front end that draws a
  // bar or a rate overrides it and works with the numbers.
  virtual void Progress(ProgressPhase phase, uint64_t done, uint64_t total);

  // Writes format with done * 100 / total (100 when total is 0), but only when that percentage
  // differs from the last one written to this line: a new operation whose first percentage equals
  // the previous operation's last does not rewrite the line.
  void ShowPercent(const char* format, uint64_t done, uint64_t total);

  // Whether the operator has asked the long operation writing into this line to stop. The erase
  // and programming loops ask before each sector or block and end with kStoppedByOperator, so a
  // stop always falls between two whole loader commands. The default never stops.
  virtual bool StopRequested() { return false; }

 private:
  uint16_t lastPercent_ = 0;
};

}  // namespace tarnlink
