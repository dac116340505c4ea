// --flash: what the tool wrote survives the simulated probe's restart.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/sim_probe.h"
#include "testkit/loopback.h"
#include "testkit/temp_dir.h"
#include "tests/sim/raw_client.h"

namespace tarnlink::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// The image file is created at construction, before any start, at the full 0x400000 bytes. The
// probe is scoped so it is gone before the second one opens the same file and address.
TEST(SimPersistence, FlashWrittenOverTheLinkSurvivesARestart) {
  testing::TempDir dir;
  ProbeConfig config;
  config.flashFile = dir / "probe.flash";
  const std::string address = testing::UniqueLoopbackAddress();
  {
    SimProbe probe(config);
    EXPECT_EQ(std::filesystem::file_size(config.flashFile), 0x400000u) << "a new image is made at start";
    ASSERT_TRUE(probe.StartUdp(address, 2001)) << probe.LastError();
    RawUdpClient client(address, 2001);
    // Erases at 0x6000 and then programs the two bytes 0x0A 0x1F there. The program request length
    // is 'h' + 4 address + 2 count + 2 data = 9.
    EXPECT_EQ(client.Exchange({0x10, 0x05, 'g', 0x00, 0x00, 0x60, 0x00}), (Bytes{0x00, 0x02, 'g', 0}));
    EXPECT_EQ(client.Exchange({0x50, 0x09, 'h', 0x00, 0x00, 0x60, 0x00, 0x00, 0x02, 0x0A, 0x1F}),
              (Bytes{0x40, 0x06, 'h', 0, 0, 0, 0, 0}));
    // The reply only leaves once the image holds the change.
    std::ifstream image(config.flashFile, std::ios::binary);
    // The file is read while the first probe still runs, so the byte must already be in the image
    // when the reply comes.
    image.seekg(0x6000);
    EXPECT_EQ(image.get(), 0x0A);
  }
  config.bootCodeBytes = 0x20;  // a fresh probe would look different: the image decides
  SimProbe restarted(config);
  ASSERT_TRUE(restarted.StartUdp(address, 2001)) << restarted.LastError();
  // The two programmed bytes survive, and the next byte reads 0xFF as left by the erase.
  EXPECT_EQ(restarted.ReadFlash(0x6000, 3), (Bytes{0x0A, 0x1F, 0xFF}));
  EXPECT_NE(restarted.ReadFlash(0x100, 1)[0], 0xFF) << "boot code came from the image";
}

// "precious notes" is 14 bytes, far from an image's size. The start is refused, and the unchanged
// size shows the file was not rewritten.
TEST(SimPersistence, AFileThatIsNoImageIsNeitherUsedNorOverwritten) {
  testing::TempDir dir;
  ProbeConfig config;
  config.flashFile = dir.WriteFile("notes.txt", "precious notes");
  SimProbe probe(config);
  EXPECT_FALSE(probe.StartUdp(testing::UniqueLoopbackAddress(), 2001));
  EXPECT_NE(probe.LastError().find("not a flash image"), std::string::npos) << probe.LastError();
  EXPECT_EQ(std::filesystem::file_size(config.flashFile), 14u);
}

// The parent folder does not exist, so the image cannot be created. The error names the path,
// which lets the test find "missing-folder" in it.
TEST(SimPersistence, AnImageThatCannotBeMadeStopsTheStart) {
  testing::TempDir dir;
  ProbeConfig config;
  config.flashFile = dir / "missing-folder" / "probe.flash";
  SimProbe probe(config);
  EXPECT_FALSE(probe.StartUdp(testing::UniqueLoopbackAddress(), 2001));
  EXPECT_NE(probe.LastError().find("missing-folder"), std::string::npos) << probe.LastError();
}

}  // namespace
}  // namespace tarnlink::sim
