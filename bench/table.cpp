/*
 * Turns a figure number into that figure's benchmark rows and formats numbers as short texts for
 * them. PrintTable then lays the rows out in columns, each as wide as its widest cell or header.
 * PrintOwnPeak writes this process's peak size, from PeakRssKiB, after kPeakLinePrefix on standard
 * output and flushes it at once.
 */
#include <unistd.h>
#include <algorithm>

#include <cstdio>

#include "bench/child_process.h"

#include "bench/figures.h"
#include "bench/table_text.h"

namespace tarnlink::bench {

std::vector<Row> FigureUdpUpdate();
std::vector<Row> FigureSerialUpdate();
std::vector<Row> FigureRead();
std::vector<Row> FigureMemory(const char* self);

// Only figures 1 to 6 have rows, and any other number gives an empty vector.
std::vector<Row> RunFigure(int figure, const char* self) {
  switch (figure) {
    case 1:
      return FigureUdpUpdate();
    case 2:
      return FigureSerialUpdate();
    case 3:
      return FigureRead();
    case 4:
      // Only the memory figure receives self.
      return FigureMemory(self);
    case 5:
      return FigureBackup();
    case 6:
      return FigureManyProbes();
    default:
      return {};
  }
}

std::string Seconds(double seconds) {
  char text[32];
  // The unit switches at one second: 0.0123 gives "12.3 ms", and 1.2345 gives "1.234 s" or "1.235
  // s", depending on how the value is stored.
  if (seconds < 1) {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
  } else {
    std::snprintf(text, sizeof text, "%.3f s", seconds);
  }
  return text;
}

std::string Ratio(double ratio) {
  char text[32];
  // The output always has three decimals, so 1.07 prints as "1.070x".
  std::snprintf(text, sizeof text, "%.3fx", ratio);
  return text;
}

std::string Percent(double share) {
  char text[32];
  // share is a fraction: 0.024 gives "2.40%".
  std::snprintf(text, sizeof text, "%.2f%%", share * 100);
  return text;
}

std::string KiB(long kib) {
  char text[32];
  // The switch to MiB is at 10 MiB in either sign: 20480 gives "20.0 MiB", while 5222 stays "5222
  // KiB".
  if (kib >= 10240 || kib <= -10240) {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%ld KiB", kib);
  }
  return text;
}

void PrintOwnPeak() {
  std::printf("%s%ld\n", kPeakLinePrefix, PeakRssKiB(getpid()));
  std::fflush(stdout);
}

void PrintTable(const std::vector<Row>& rows, std::FILE* out) {
  // The starting widths are the header lengths: "figure" 6, "measured" 8, "against" 7, "ratio" 5,
  // "target" 6.
  size_t w[5] = {6, 8, 7, 5, 6};
  for (const Row& r : rows) {
    w[0] = std::max(w[0], r.figure.size());
    w[1] = std::max(w[1], r.measured.size());
    w[2] = std::max(w[2], r.floor.size());
    w[3] = std::max(w[3], r.ratio.size());
    w[4] = std::max(w[4], r.target.size());
  }
  const auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d, const std::string& e, const std::string& f) {
    // Figure and target are left-aligned and the three numbers right-aligned, and the last column
    // is not padded.
    std::fprintf(out, "%-*s  %*s  %*s  %*s  %-*s  %s\n", static_cast<int>(w[0]), a.c_str(),
                 static_cast<int>(w[1]), b.c_str(), static_cast<int>(w[2]), c.c_str(), static_cast<int>(w[3]),
                 d.c_str(), static_cast<int>(w[4]), e.c_str(), f.c_str());
  };
  line("figure", "measured", "against", "ratio", "target", "holds");
  for (const Row& r : rows) {
    line(r.figure, r.measured, r.floor, r.ratio, r.target, r.holds ? "yes" : "NO");
    if (!r.note.empty()) std::fprintf(out, "    %s\n", r.note.c_str());
  }
}

}  // namespace tarnlink::bench
