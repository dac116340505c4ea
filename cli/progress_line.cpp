#include "cli/progress_line.h"

#include <chrono>
#include <cstdio>
#include <ostream>

namespace tarnlink::cli {
namespace {

constexpr int kBarCells = 30;

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::string Bar(uint64_t percent) {
  const int filled = static_cast<int>(percent * kBarCells / 100);
  // Appended piece by piece: MinGW's GCC 12 sees a false overlap in "[" + std::string&& (-Wrestrict).
  std::string bar = "[";
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarCells - filled), '.');
  bar += ']';
  return bar;
}

// The share done, as the status line's percentage texts count it: nothing to do counts as done.
uint64_t Percent(uint64_t done, uint64_t total) {
  while (done > UINT64_MAX / 100) {
    total >>= 1;
    done >>= 1;
  }
  return total == 0 ? 100 : done * 100 / total;
}

// The phase's label, the part of its percentage text before the number's bracket.
std::string Label(ProgressPhase phase) {
  const std::string_view format = ProgressFormat(phase);
  return std::string(format.substr(0, format.rfind(" ( ")));
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool terminal, ClockMs clock)
    : out_(out), terminal_(terminal), clock_(clock ? std::move(clock) : ClockMs(SteadyMs)) {
  // An erase moves no bytes over the link, and after a failed sector the loader's count runs on
  // to 100% without erasing anything more: a rate would only measure how fast it counts.
  phaseBytes_[ProgressPhase::kEraseFlash] = 0;
  phaseBytes_[ProgressPhase::kEraseFirmware] = 0;
  lastTextMs_ = clock_();
}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::SetPhaseBytes(ProgressPhase phase, uint64_t bytes) { phaseBytes_[phase] = bytes; }

void ProgressLine::Finish() {
  if (barOpen_) out_ << '\n' << std::flush;
  barOpen_ = false;
}

uint64_t ProgressLine::PhaseBytes(ProgressPhase phase, uint64_t total) const {
  const auto known = phaseBytes_.find(phase);
  return known == phaseBytes_.end() ? total : known->second;
}

std::string ProgressLine::RateText(ProgressPhase phase, uint64_t done, uint64_t total, uint64_t nowMs) const {
  const uint64_t bytes = PhaseBytes(phase, total);
  const uint64_t elapsedMs = nowMs - phaseStartMs_;
  if (bytes == 0 || total == 0 || done == 0 || elapsedMs == 0 || Percent(done, total) == 0) return {};
  const double bytesPerSecond = static_cast<double>(bytes) * static_cast<double>(done) /
                                static_cast<double>(total) * 1000.0 / static_cast<double>(elapsedMs);
  char text[32];
  if (bytesPerSecond >= 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "  %.1f MB/s", bytesPerSecond / (1024.0 * 1024.0));
  } else if (bytesPerSecond >= 1024.0) {
    std::snprintf(text, sizeof text, "  %.1f KB/s", bytesPerSecond / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "  %.0f B/s", bytesPerSecond);
  }
  return text;
}

void ProgressLine::SetText(std::string_view text) {
  Finish();
  out_ << text << '\n' << std::flush;
  lastText_ = text;
  phase_.reset();
  lastTextMs_ = clock_();
}

void ProgressLine::Progress(ProgressPhase phase, uint64_t done, uint64_t total) {
  const uint64_t percent = Percent(done, total);
  if (phase_ == phase && percent == lastPercent_) return;  // nothing new to show
  const uint64_t nowMs = clock_();
  if (phase_ != phase) {
    // A new phase: its speed counts from the text that came before its first percentage.
    Finish();
    phase_ = phase;
    phaseStartMs_ = lastTextMs_;
    lastTenth_ = 0;
  }
  lastPercent_ = percent;
  lastTextMs_ = nowMs;
  if (terminal_) {
    out_ << '\r' << Label(phase) << ' ' << Bar(percent) << ' ' << percent << '%'
         << RateText(phase, done, total, nowMs) << "\x1b[K" << std::flush;
    barOpen_ = true;
  } else if (percent / 10 > lastTenth_) {
    lastTenth_ = percent / 10;
    out_ << ProgressText(phase, percent) << RateText(phase, done, total, nowMs) << '\n' << std::flush;
  }
}

}  // namespace tarnlink::cli
