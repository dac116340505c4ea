#pragma once
// The status line of tarnlink-cli. Texts with a percentage ("Erasing Flash ... ( 42% )") become a
// single redrawn bar with percentage and bytes per second on a terminal, and plain lines, one per
// ten percent, when the output goes to a file or a pipe; every other text is a line of its own.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

#include "loader/status_line.h"

namespace tarnlink::cli {

class ProgressLine : public StatusLine {
 public:
  using ClockMs = std::function<uint64_t()>;
  ProgressLine(std::ostream& out, bool terminal, ClockMs clock = {});
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void SetText(std::string_view text) override;

  // How many bytes a phase moves from 0 to 100 percent; its texts then show bytes per second.
  // label is the text before the percentage, as "Erasing Flash ...".
  void SetWorkBytes(std::string_view label, uint64_t bytes);

  // Ends a bar that is being redrawn, so that the next output starts on a line of its own.
  void Finish();

 private:
  std::string RateText(uint64_t percent, uint64_t nowMs) const;

  std::ostream& out_;
  bool terminal_;
  ClockMs clock_;
  std::map<std::string, uint64_t, std::less<>> workBytes_;
  std::string label_;        // the phase whose percentages are showing
  uint64_t phaseStartMs_ = 0;
  uint64_t lastTextMs_ = 0;
  uint64_t lastTenth_ = 0;   // plain lines: the last ten-percent step written
  bool barOpen_ = false;     // terminal: a bar without line end is on screen
};

// Splits "Label ( 42% )" into the label and 42; false for a text without a percentage.
bool SplitPercentText(std::string_view text, std::string& label, uint64_t& percent);

}  // namespace tarnlink::cli
