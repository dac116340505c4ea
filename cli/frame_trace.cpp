/*
 * Writes each frame sent or received on the link as one flushed line. The line holds the time of
 * day with milliseconds, a direction mark, the byte count and the bytes in hex, e.g. "14:03:07.215
 * > 3: 01 A2 FF". A receive that yields no frame has a negative count and is written as its result
 * text instead.
 */
#include "cli/frame_trace.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>

#include "cli/result_text.h"
#include "platform/console.h"

namespace tarnlink::cli {
namespace {

// Local time of day with milliseconds, as "14:03:07.215".
std::string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The millisecond part is the epoch count modulo 1000, so it lies in 0 to 999.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::tm local = LocalTime(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms));
  return text;
}

}  // namespace

void FrameTrace::Line(char direction, const uint8_t* frame, size_t length) {
  std::string line = TimeStamp() + ' ' + direction + ' ' + std::to_string(length) + ':';
  char hex[4];
  for (size_t i = 0; i < length; ++i) {
    // hex holds a space, two digits and the terminator, which is enough for any byte.
    std::snprintf(hex, sizeof hex, " %02X", frame[i]);
    line += hex;
  }
  out_ << line << '\n' << std::flush;
}

void FrameTrace::FrameSent(const uint8_t* frame, size_t length) { Line('>', frame, length); }

void FrameTrace::FrameReceived(const uint8_t* frame, int count) {
  if (count >= 0) {
    Line('<', frame, static_cast<size_t>(count));
    return;
  }
  out_ << TimeStamp() << " < no frame: " << ResultText(count) << '\n' << std::flush;
}

}  // namespace tarnlink::cli
