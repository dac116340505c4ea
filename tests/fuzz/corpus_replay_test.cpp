// Every committed seed of every harness runs through its harness: the harness checks its own
// invariants and aborts on a broken one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/harness.h"

namespace tarnlink::fuzz {
namespace {

// Reads the whole file as raw bytes; binary mode keeps CR LF and every other byte as stored.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Seeds live in a subdirectory named after each harness. Only regular files count, and a harness
// whose directory is missing or holds no seeds fails the check at the end.
TEST(FuzzCorpusReplay, EverySeedPassesItsHarness) {
  ASSERT_FALSE(Harnesses().empty());
  for (const Harness& harness : Harnesses()) {
    const std::filesystem::path dir = std::filesystem::path(TARNLINK_FUZZ_CORPUS_DIR) / harness.name;
    int seeds = 0;
    if (std::filesystem::is_directory(dir)) {
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        const std::vector<uint8_t> input = ReadAll(entry.path());
        harness.run(input.data(), input.size());
        ++seeds;
      }
    }
    EXPECT_GT(seeds, 0) << "harness " << harness.name << " has no seeds in " << dir;
  }
}

// Runs each harness on the first n of four fixed bytes for n from 0 to 4, the empty input
// included.
TEST(FuzzCorpusReplay, EmptyAndTinyInputsPassEveryHarness) {
  const uint8_t bytes[] = {0x00, 0x10, 0x02, 0xFF};
  for (const Harness& harness : Harnesses()) {
    SCOPED_TRACE(std::string(harness.name));
    for (size_t n = 0; n <= sizeof bytes; ++n) harness.run(bytes, n);
  }
}

}  // namespace
}  // namespace tarnlink::fuzz
