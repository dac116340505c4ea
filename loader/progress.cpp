#include <algorithm>
#include <string>

#include "loader/flash_ops.h"

namespace tarnlink {

namespace {

// The status line holds one line of at most this many characters.
constexpr size_t kMaxProgressChars = 79;

// The format with "%u" replaced by the number and "%%" by one percent sign. Done by hand rather
// than by printf so that a format text can never make us read arguments that do not exist.
std::string FormatProgress(const char* format, uint64_t percent) {
  std::string text;
  for (const char* p = format; *p != '\0' && text.size() < kMaxProgressChars; ++p) {
    if (p[0] == '%' && p[1] == 'u') {
      text += std::to_string(percent);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      text += '%';
      ++p;
    } else {
      text += *p;
    }
  }
  if (text.size() > kMaxProgressChars) text.resize(kMaxProgressChars);
  return text;
}

}  // namespace

std::string FormatPercent(const char* format, uint64_t percent) { return FormatProgress(format, percent); }

uint64_t ProgressPercent(uint64_t done, uint64_t total) {
  // done * 100 must not overflow: counts that large scale down together first. Nothing to do
  // counts as done.
  while (done > UINT64_MAX / 100) {
    total >>= 1;
    done >>= 1;
  }
  return total == 0 ? 100 : done * 100 / total;
}

void StatusLine::ShowPercent(const char* format, uint64_t done, uint64_t total) {
  ShowPercentValue(format, ProgressPercent(done, total));
}

void StatusLine::ShowPercentValue(const char* format, uint64_t percent) {
  if (static_cast<uint16_t>(percent) == lastPercent_) return;
  lastPercent_ = static_cast<uint16_t>(percent);
  SetText(FormatPercent(format, percent));
}

void ProgressReporter(uint32_t total, uint32_t step, const char* format, StatusLine& status) {
  status.ShowPercent(format, step, total);
}

}  // namespace tarnlink
