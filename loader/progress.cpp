#include <string>

#include "loader/flash_ops.h"

namespace tarnlink {

namespace {

// The last percentage written by any long operation. It outlives every operation and is shared
// by all progress texts, so a new operation whose first percentage equals the previous one's
// last does not rewrite the line.
uint16_t g_lastPercent = 0;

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

void ProgressReporter(uint32_t total, uint32_t step, const char* format, StatusLine& status) {
  // 64-bit so that step * 100 cannot overflow for any file length; nothing to do counts as done.
  const uint64_t percent = total == 0 ? 100 : uint64_t{step} * 100 / total;
  if (static_cast<uint16_t>(percent) == g_lastPercent) return;
  g_lastPercent = static_cast<uint16_t>(percent);
  status.SetText(FormatProgress(format, percent));
}

void ProgressResetForTesting() { g_lastPercent = 0; }

}  // namespace tarnlink
