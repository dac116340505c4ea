// tarnlink-bench: the tool's speed and memory as ratios measured side by side in one run, each
// against its floor, with its target and whether it holds. scripts/bench builds and runs it.
//
//   tarnlink-bench [--figure N]...     (1 UDP update, 2 paced serial update, 3 reading, 4 memory,
//                                       5 backup, 6 eight updates at once)
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench/figures.h"

using namespace tarnlink::bench;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == kUpdateChildCommand) {
    const int rc = RunUpdateChild(args);
    PrintOwnPeak();
    return rc;
  }
  if (!args.empty() && args[0] == kIdleChildCommand) {
    PrintOwnPeak();
    return 0;
  }

  std::set<int> figures;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--figure" && i + 1 < args.size()) {
      figures.insert(std::atoi(args[++i].c_str()));
    } else {
      std::fprintf(stderr, "usage: tarnlink-bench [--figure 1|2|3|4|5|6]...\n");
      return 2;
    }
  }
  if (figures.empty()) figures = {1, 2, 3, 4, 5, 6};

  std::vector<Row> rows;
  for (int figure : figures) {
    std::fprintf(stderr, "== figure %d ...\n", figure);
    std::vector<Row> more = RunFigure(figure, argv[0]);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  PrintTable(rows, stdout);
  for (const Row& row : rows)
    if (!row.holds) return 1;
  return 0;
}
