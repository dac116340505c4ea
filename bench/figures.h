#pragma once
// The six benchmark figures. Each row is one measured figure set against its floor or reference
// from the same run, with its target.
#include <cstdio>
#include <string>
#include <vector>

namespace tarnlink::bench {

struct Row {
  std::string figure;    // what was measured
  std::string measured;  // the figure, with its unit
  std::string floor;     // what it is set against, with its unit
  std::string ratio;     // measured / floor, or a share
  std::string target;
  bool holds = false;
  std::string note;  // one line on how it came about
};

std::vector<Row> RunFigure(int figure, const char* self);

// Figure 5: reading the probe's marked image for a backup, over UDP loopback and a paced pty.
std::vector<Row> FigureBackup();
// Figure 6: eight paced serial updates at once, one tarnlink-cli per pty.
std::vector<Row> FigureManyProbes();
void PrintTable(const std::vector<Row>& rows, std::FILE* out);

// The update run whose peak memory figure 4 measures, as a process of its own:
//   tarnlink-bench --update-child SPEC FILE
inline constexpr char kUpdateChildCommand[] = "--update-child";
// A process that does nothing, the reference for the peak memory of the same executable.
inline constexpr char kIdleChildCommand[] = "--idle-child";
int RunUpdateChild(const std::vector<std::string>& args);
// Both child commands end by printing this and their peak resident memory in KiB.
inline constexpr char kPeakLinePrefix[] = "peak-kib ";
void PrintOwnPeak();

}  // namespace tarnlink::bench
