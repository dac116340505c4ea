// Two probes updated at once from one process: each on a pty of its own, each through the link,
// loader and firmware reader that one SystemProbe builds, as the dialog's application and
// tarnlink-cli build theirs. Nothing of one update may reach the other: each flash must end
// holding exactly its own file's image, marked, and nothing else in the firmware region.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "firmware/image_header.h"
#include "firmware/program.h"
#include "loader/flash_ops.h"
#include "ops/probe_ops.h"
#include "ops/system_probe.h"
#include "testkit/recording_status.h"
#include "testkit/temp_dir.h"
#include "tests/support/sim_fixture.h"
#include "tools/mkfw.h"

namespace tarnlink {
namespace {

constexpr uint32_t kRegionBytes = 0x100000;

struct Side {
  uint16_t version = 0;
  std::vector<uint8_t> image;
  std::filesystem::path file;
  // No COM name: the device map's folder is one per process, so each probe is reached by path.
  std::unique_ptr<testing::SimOnPty> sim;
  int openCode = 1;
  UpdateResult result;
};

std::vector<uint8_t> MarkedRegion(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> region(kRegionBytes, 0xFF);
  std::copy(image.begin(), image.end(), region.begin());
  std::copy(kImageMarker.begin(), kImageMarker.end(), region.begin());
  return region;
}

// One update on one thread, through objects of its own.
void UpdateOnItsOwn(Side& side) {
  SystemProbe tool({}, {});
  ProbeContext& context = tool.Context();
  side.openCode = context.link.Open(side.sim->devicePath() + " 115200");
  if (side.openCode != 0) return;
  testing::RecordingStatus status;
  UpdateRequest request;
  request.file = side.file;
  side.result = OpUpdate(context, status, request, {});
  OpClose(context);
}

TEST(SideBySide, TwoProbesOnTwoPtysAreUpdatedAtOnceEachExactly) {
  testing::TempDir files;
  std::array<Side, 2> sides;
  for (size_t i = 0; i < sides.size(); ++i) {
    Side& side = sides[i];
    side.version = static_cast<uint16_t>(41 + i);
    // Images of different lengths and contents, so that a block that crossed over would show.
    side.image = mkfw::MakeFirmwareImage({.version = side.version,
                                          .imageBytes = static_cast<uint32_t>(48 * 1024 + i * 5000),
                                          .seed = static_cast<uint32_t>(7 + i)});
    const std::string text =
        SrecFileText(side.image, kFirmwareAddress, SrecFormat{}, "side by side", kMinFirmwareFileBytes);
    side.file = files.WriteFile("KV7LNKFW.0" + std::to_string(side.version), text);
    side.sim = std::make_unique<testing::SimOnPty>(sim::ProbeConfig{}, 0);
    ASSERT_TRUE(side.sim->ok());
  }

  std::vector<std::thread> threads;
  threads.reserve(sides.size());
  for (Side& side : sides) threads.emplace_back(UpdateOnItsOwn, std::ref(side));
  for (std::thread& thread : threads) thread.join();

  for (const Side& side : sides) {
    SCOPED_TRACE(side.version);
    ASSERT_EQ(side.openCode, 0);
    EXPECT_EQ(side.result.code, 0) << side.result.statusText;
    EXPECT_EQ(side.result.identity.loadedVersion, side.version);
    EXPECT_TRUE(side.sim->probe().ReadFlash(kFirmwareAddress, kRegionBytes) == MarkedRegion(side.image))
        << "the firmware region differs from the probe's own file";
  }
}

}  // namespace
}  // namespace tarnlink
