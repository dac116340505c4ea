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
  return "[" + std::string(filled, '#') + std::string(kBarCells - filled, '.') + "]";
}

}  // namespace

bool SplitPercentText(std::string_view text, std::string& label, uint64_t& percent) {
  constexpr std::string_view kTail = "% )";
  const size_t open = text.rfind(" ( ");
  if (open == std::string_view::npos || text.size() < kTail.size() ||
      text.substr(text.size() - kTail.size()) != kTail)
    return false;
  const std::string_view digits = text.substr(open + 3, text.size() - kTail.size() - open - 3);
  if (digits.empty() || digits.size() > 3) return false;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  label = std::string(text.substr(0, open));
  percent = value;
  return true;
}

ProgressLine::ProgressLine(std::ostream& out, bool terminal, ClockMs clock)
    : out_(out), terminal_(terminal), clock_(clock ? std::move(clock) : ClockMs(SteadyMs)) {
  lastTextMs_ = clock_();
}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::SetWorkBytes(std::string_view label, uint64_t bytes) {
  workBytes_[std::string(label)] = bytes;
}

void ProgressLine::Finish() {
  if (barOpen_) out_ << '\n' << std::flush;
  barOpen_ = false;
}

std::string ProgressLine::RateText(uint64_t percent, uint64_t nowMs) const {
  const auto work = workBytes_.find(label_);
  const uint64_t elapsedMs = nowMs - phaseStartMs_;
  if (work == workBytes_.end() || work->second == 0 || elapsedMs == 0 || percent == 0) return {};
  const double bytesPerSecond = static_cast<double>(work->second) * static_cast<double>(percent) /
                                100.0 * 1000.0 / static_cast<double>(elapsedMs);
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
  const uint64_t nowMs = clock_();
  std::string label;
  uint64_t percent = 0;
  if (!SplitPercentText(text, label, percent)) {
    Finish();
    out_ << text << '\n' << std::flush;
    label_.clear();
    lastTextMs_ = nowMs;
    return;
  }
  if (label != label_) {
    // A new phase: its speed counts from the text that came before its first percentage.
    Finish();
    label_ = label;
    phaseStartMs_ = lastTextMs_;
    lastTenth_ = 0;
  }
  lastTextMs_ = nowMs;
  if (terminal_) {
    out_ << '\r' << label_ << ' ' << Bar(percent) << ' ' << percent << '%' << RateText(percent, nowMs)
         << "\x1b[K" << std::flush;
    barOpen_ = true;
  } else if (percent / 10 > lastTenth_) {
    lastTenth_ = percent / 10;
    out_ << text << RateText(percent, nowMs) << '\n' << std::flush;
  }
}

}  // namespace tarnlink::cli
