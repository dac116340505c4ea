#pragma once
// The status line of tarnlink-cli. A long operation's progress (phase, done, total) becomes a
// single redrawn bar with percentage and bytes per second on a terminal, and plain lines, one per
// ten percent, when the output goes to a file or a pipe; every text is a line of its own.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ops/operator_texts.h"

namespace tarnlink::cli {

class ProgressLine : public OperatorStatusLine {
 public:
  using ClockMs = std::function<uint64_t()>;
  ProgressLine(std::ostream& out, bool terminal, ClockMs clock = {});
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void SetText(std::string_view text) override;
  void Progress(ProgressPhase phase, uint64_t done, uint64_t total) override;

  // How many bytes a phase moves from start to end, for its rate. The erases move none and show
  // no rate; a phase without a figure counts its units as bytes.
  void SetPhaseBytes(ProgressPhase phase, uint64_t bytes);

  // The last text written (not a percentage), for the command's JSON result.
  const std::string& LastText() const { return lastText_; }

  // Ends a bar that is being redrawn, so that the next output starts on a line of its own.
  void Finish();

 private:
  uint64_t PhaseBytes(ProgressPhase phase, uint64_t total) const;
  std::string RateText(ProgressPhase phase, uint64_t done, uint64_t total, uint64_t nowMs) const;

  std::ostream& out_;
  bool terminal_;
  ClockMs clock_;
  std::map<ProgressPhase, uint64_t> phaseBytes_;
  std::optional<ProgressPhase> phase_;  // the phase whose progress is showing
  uint64_t lastPercent_ = 0;
  uint64_t phaseStartMs_ = 0;
  uint64_t lastTextMs_ = 0;
  uint64_t lastTenth_ = 0;  // plain lines: the last ten-percent step written
  bool barOpen_ = false;    // terminal: a bar without line end is on screen
  std::string lastText_;
};

}  // namespace tarnlink::cli
