// Figure 3: reading a firmware file of 4 MiB of data in S3 records into a flat image, through
// FwTextFile and FwReader::ReadBlock, against objcopy doing the same (srec in, binary out).
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "bench/bench_support.h"
#include "bench/child_process.h"
#include "bench/figures.h"
#include "bench/table_text.h"
#include "firmware/srec.h"
#include "tools/mkfw.h"

namespace tarnlink::bench {
namespace {

constexpr uint32_t kDataBytes = 4 << 20;
constexpr int kRepeats = 5;

// The tool's reader turning the file into the image, written out as objcopy writes its output.
bool ReadWithTool(const std::filesystem::path& in, const std::filesystem::path& out) {
  FwTextFile file;
  if (!file.Open(in)) return false;
  // Bytes that no record covers stay 0xFF, and the comparison against the data would show any such
  // gap.
  std::vector<uint8_t> image(kDataBytes, 0xFF);
  uint8_t block[kBlockBytes];
  FwReader reader;
  for (;;) {
    uint32_t address = 0;
    // A negative count is a read error and zero is the end of the file; otherwise n bytes belong
    // at address.
    const int n = reader.ReadBlock(file, address, block);
    if (n < 0) return false;
    if (n == 0) break;
    // The sum is taken in 64 bits so an address near 2^32 cannot wrap past the check. A block
    // reaching beyond 4 MiB fails the read instead of being copied outside the image.
    if (uint64_t{address} + static_cast<uint64_t>(n) > image.size()) return false;
    std::memcpy(image.data() + address, block, static_cast<size_t>(n));
  }
  // Whatever lands on disk is judged by the later byte comparison in FigureRead.
  std::ofstream(out, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return true;
}

bool RunObjcopy(const std::filesystem::path& in, const std::filesystem::path& out) {
  ChildProcess objcopy;
  if (!objcopy.Start({"/usr/bin/objcopy", "-I", "srec", "-O", "binary", in.string(), out.string()}))
    return false;
  const ChildEnd end = objcopy.Wait(120);
  return end.exited && end.exitCode == 0;
}

// A file that cannot be opened gives an empty vector, which never equals the 4 MiB of data.
std::vector<uint8_t> Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<Row> FigureRead() {
  TempDir dir;
  std::vector<uint8_t> data(kDataBytes);
  // A fixed seed gives the same data, and so the same file, on every run.
  std::mt19937 random(7);
  std::generate(data.begin(), data.end(), [&] { return static_cast<uint8_t>(random()); });
  const std::string text = SrecFileText(data, 0, SrecFormat{}, "bench");
  const auto srec = dir.path() / "data.s3";
  std::ofstream(srec, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));

  Row row{"3 FwReader::ReadBlock over S3 file, 4 MiB data", "", "", "", "<= 1.00x", false, ""};
  std::vector<double> ours, theirs;
  bool ok = true;
  // The tool and objcopy alternate within each repeat, so both see similar machine load. The first
  // failure ends the loop, and objcopy is skipped after a failed tool read.
  for (int i = 0; i < kRepeats && ok; ++i) {
    double start = WallSeconds();
    ok = ReadWithTool(srec, dir.path() / "tool.bin");
    ours.push_back(WallSeconds() - start);
    start = WallSeconds();
    ok = ok && RunObjcopy(srec, dir.path() / "objcopy.bin");
    theirs.push_back(WallSeconds() - start);
  }
  // Only the last repeat's outputs are compared, since each repeat overwrites them.
  const bool same = ok && Slurp(dir.path() / "tool.bin") == data && Slurp(dir.path() / "objcopy.bin") == data;
  if (!same) {
    row.note = "the reader or objcopy did not give the file's data back";
    return {row};
  }
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  // This point is reached only after all five repeats succeeded, so both vectors hold five times
  // and index 2 is each one's median.
  const double tool = ours[ours.size() / 2], objcopy = theirs[theirs.size() / 2];
  row.measured = Seconds(tool);
  row.floor = Seconds(objcopy) + " objcopy";
  row.ratio = Ratio(tool / objcopy);
  // The row holds only if the median tool read is no slower than objcopy's, the 1.00x target.
  row.holds = tool <= objcopy;
  row.note = std::to_string(text.size() / 1024) + " KiB file, median of " + std::to_string(kRepeats) +
             "; both outputs equal the data";
  return {row};
}

}  // namespace tarnlink::bench
