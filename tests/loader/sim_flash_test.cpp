// Identify, erase, check and setup write against the simulated probe, over UDP loopback and
// over a pty.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/link.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "loader/setup_record.h"
#include "testkit/link_under_test.h"
#include "testkit/recording_status.h"
#include "testkit/virtual_clock.h"
#include "tests/loader/crc_reference.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink {
namespace {

using testing::RecordingStatus;
using testing::SimOnLoopback;

// Builds one text per sector for all 68 sectors, each with step*100/68 in integer division: step 1
// gives 1%, step 34 gives 50% and step 68 gives 100%.
std::vector<std::string> EraseProgressTexts() {
  std::vector<std::string> texts;
  for (int step = 1; step <= 68; ++step) {
    texts.push_back("Erasing Flash ... ( " + std::to_string(step * 100 / 68) + "% )");
  }
  return texts;
}

// The reference CRC over the first kCheckedBytes of the probe's flash, which is what a passing
// check should deliver.
uint16_t ExpectedCrcOf(sim::SimProbe& probe) {
  return testing::ExpectedCheckCrc(probe.ReadFlash(0, kCheckedBytes));
}

// 0xFF is the erased state. An empty range also counts as erased.
bool AllErased(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

class SimFlashTest : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void TearDown() override { link_.Close(); }

  // A fresh probe with this configuration, its channel open.
  sim::SimProbe& Start(sim::ProbeConfig config = {}) {
    // The old channel is closed before sim_ is replaced, so the link never keeps talking to the
    // probe that the assignment destroys.
    link_.Close();
    sim_ = std::make_unique<SimOnLoopback>(std::move(config));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(link_.Open(sim_->Spec()), 0);
    return sim_->probe();
  }
  // Counts come from the simulated probe itself, so retransmitted requests are counted as the
  // probe saw them.
  uint64_t Requests(char letter) { return sim_->probe().GetCounters().requests[letter]; }

  std::unique_ptr<SimOnLoopback> sim_;
  RecordingStatus status_;
};

TEST_F(SimFlashTest, IdentifyDeliversTheProbesIdentity) {
  sim::ProbeConfig config;
  config.loaderVersion = 103;
  config.serialNumber = "90817263";
  config.firmwareVersion = 121;
  Start(config);
  uint16_t loaderVersion = 0, firmwareVersion = 0;
  std::string serial;
  ASSERT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
  EXPECT_EQ(loaderVersion, 103);
  EXPECT_EQ(firmwareVersion, 121);
  EXPECT_EQ(serial, "90817263");

  // The default configuration gives loader 102 and serial 12345678, and its blank firmware region
  // reads as firmware version 0.
  Start();  // blank firmware region: no firmware loaded
  ASSERT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
  EXPECT_EQ(loaderVersion, 102);
  EXPECT_EQ(firmwareVersion, 0);
  EXPECT_EQ(serial, "12345678");
}

TEST_F(SimFlashTest, FullEraseThenCheckGivesTheCrcOfBootSectorAndLoader) {
  sim::SimProbe& probe = Start();
  const std::vector<uint8_t> data(300, 0x42);
  for (uint32_t address : {0x2000u, 0x6000u, 0xFF00u, 0x30000u, 0x100000u, 0x3FFF00u}) {
    probe.WriteFlash(address, data);
  }
  uint16_t crc = 0;
  ASSERT_EQ(loader_.EraseFlash(status_, crc), 0);

  std::vector<std::string> texts = EraseProgressTexts();
  texts.push_back("Checking for illegal data in boot/loader sectors");
  EXPECT_EQ(status_.Texts(), texts);
  // One erase request per sector, matching the 68 progress texts.
  EXPECT_EQ(Requests('g'), 68u);
  EXPECT_TRUE(AllErased(probe.ReadFlash(0x2000, 0xE000)));
  EXPECT_TRUE(AllErased(probe.ReadFlash(0x30000, kFlashBytes - 0x30000)));
  EXPECT_FALSE(AllErased(probe.ReadFlash(0, 0x510))) << "the boot code is kept";
  // The check after the erase reads the erased image and delivers its CRC.
  EXPECT_EQ(crc, ExpectedCrcOf(probe));
}

TEST_F(SimFlashTest, EraseFailingAtTheFirstSectorStopsErasingButRunsTheProgressTo100) {
  sim::ProbeConfig config;
  config.faults.eraseFailAt = {0x2000};
  Start(config);
  uint16_t crc = 0x1234;
  EXPECT_EQ(loader_.EraseFlash(status_, crc), kEraseFailed);
  // A failure at the first sector still leaves all 68 texts, ending at 100%, and no check text
  // follows.
  EXPECT_EQ(status_.Texts(), EraseProgressTexts()) << "no check after a failed erase";
  EXPECT_EQ(Requests('g'), 1u);
  EXPECT_EQ(Requests('e'), 0u);
  EXPECT_EQ(crc, 0x1234);
}

TEST_F(SimFlashTest, IllegalDataInBootOrLoaderSectors) {
  struct Case {
    const char* what;
    uint32_t address;
    int rc;
  };
  // The default loader has N = 0x1000 and ends at 0x14040.
  const Case cases[] = {
      {"first byte after the boot code", 0x510, kIllegalData},
      {"last byte of the boot sector", 0x1FFF, kIllegalData},
      {"last byte of the boot code", 0x50F, 0},
      {"first byte after the loader", 0x14040, kIllegalData},
      {"last byte of the loader sectors", 0x2FFFF, kIllegalData},
      {"last byte of the loader", 0x1403F, 0},
      {"bytes 32 to 39 (probe bytes)", 0x20, 0},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh probe, so the byte poked by one case cannot affect the next.
    sim::SimProbe& probe = Start();
    const uint8_t zero = 0x00;
    probe.WriteFlash(c.address, {&zero, 1});
    uint16_t crc = 0x1234;
    EXPECT_EQ(loader_.CheckBootSectors(crc), c.rc) << c.what;
    if (c.rc != 0) {
      EXPECT_EQ(crc, 0x1234) << c.what << ": no CRC is delivered";
    } else {
      EXPECT_EQ(crc, ExpectedCrcOf(probe)) << c.what;
    }
  }
}

TEST_F(SimFlashTest, TheLoaderLengthWordPlacesTheLoaderRemainder) {
  struct Case {
    const char* what;
    uint32_t wordCount;
    std::optional<uint32_t> pokeAt;
    int rc;
    uint64_t reads;  // 7 boot blocks, the loader's first block, its remainder, 192 for the CRC
  };
  const Case cases[] = {
      {"N = 0", 0, std::nullopt, 0, 7 + 1 + 128 + 192},
      {"N = 0, data at its end 0x10040", 0, 0x10040, kIllegalData, 0},
      {"N = 0, the last block reaches into 0x30000", 0, 0x3003F, kIllegalData, 0},
      {"N = 0, past the last block", 0, 0x30040, 0, 7 + 1 + 128 + 192},
      {"N = 32752 ends at 0x30000: no block", 32752, std::nullopt, 0, 7 + 1 + 0 + 192},
      {"N = 0xFFFFFFFF wraps to the end 0x1003C", 0xFFFFFFFF, std::nullopt, 0, 7 + 1 + 128 + 192},
      {"N = 0xFFFFFFFF, data at 0x1003C", 0xFFFFFFFF, 0x1003C, kIllegalData, 0},
  };
  for (const Case& c : cases) {
    sim::ProbeConfig config;
    // The loader ends at 0x10040 + 4*N in 32 bits. N = 32752 gives 0x10040 + 0x1FFC0 = 0x30000, so
    // no remainder block is left. N = 0xFFFFFFFF gives 4*N = 0xFFFFFFFC, which wraps the end to
    // 0x1003C. With N = 0, the 0x1FFC0 bytes up to 0x30000 take 128 blocks of 0x400, and the last
    // of them reaches 0x3003F.
    config.loaderWordCount = c.wordCount;
    sim::SimProbe& probe = Start(config);
    if (c.pokeAt) {
      const uint8_t zero = 0x00;
      probe.WriteFlash(*c.pokeAt, {&zero, 1});
    }
    uint16_t crc = 0;
    EXPECT_EQ(loader_.CheckBootSectors(crc), c.rc) << c.what;
    // Read counts and the CRC are compared only for passing cases; the failing cases stop the
    // check early and leave crc unset.
    if (c.rc == 0) {
      EXPECT_EQ(Requests('e'), c.reads) << c.what;
      EXPECT_EQ(crc, ExpectedCrcOf(probe)) << c.what;
    }
  }
}

TEST_F(SimFlashTest, TheCrcIgnoresBytes32To39ButNotTheirNeighbours) {
  // Starts a probe with these eight probe bytes, optionally flips bit 4 of one flash byte, and
  // returns the CRC the check delivers.
  auto crcOf = [&](const std::array<uint8_t, 8>& probeBytes, std::optional<uint32_t> changeAt) {
    sim::ProbeConfig config;
    config.probeBytes = probeBytes;
    sim::SimProbe& probe = Start(config);
    if (changeAt) {
      const uint8_t b = static_cast<uint8_t>(probe.ReadFlash(*changeAt, 1)[0] ^ 0x10);
      probe.WriteFlash(*changeAt, {&b, 1});
    }
    uint16_t crc = 0;
    EXPECT_EQ(loader_.CheckBootSectors(crc), 0);
    return crc;
  };
  const uint16_t a = crcOf({1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt);
  // Entirely different bytes 32 to 39 give the same CRC.
  EXPECT_EQ(crcOf({0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x0F, 0x00}, std::nullopt), a);
  // Changing byte 31 or byte 40, the neighbours just outside the ignored range, changes the CRC.
  EXPECT_NE(crcOf({1, 2, 3, 4, 5, 6, 7, 8}, 31), a);
  EXPECT_NE(crcOf({1, 2, 3, 4, 5, 6, 7, 8}, 40), a);
}

// An operator's stop is asked for before every sector and every check read, and ends the erase
// there: the sectors before it are erased, none after it, and neither the check nor the rest of
// the bar follows.
TEST_F(SimFlashTest, AStopEndsTheEraseBetweenTwoSectors) {
  // The nth question comes before the nth sector, so a stop there leaves n-1 sectors erased and
  // n-1 texts. With n = 68, the last sector stays unerased.
  for (int stopAt : {1, 10, 68}) {
    SCOPED_TRACE(stopAt);
    Start();
    RecordingStatus status;
    status.StopAtQuestion(stopAt);
    uint16_t crc = 0x1234;
    EXPECT_EQ(loader_.EraseFlash(status, crc), kStoppedByOperator);
    EXPECT_EQ(Requests('g'), static_cast<uint64_t>(stopAt - 1));
    EXPECT_EQ(Requests('e'), 0u) << "no check after a stop";
    EXPECT_EQ(crc, 0x1234);
    const std::vector<std::string> all = EraseProgressTexts();
    EXPECT_EQ(status.Texts(), std::vector<std::string>(all.begin(), all.begin() + (stopAt - 1)));
  }
  // A stop during the check of the boot and loader sectors ends it between two reads: the flash
  // is erased, but no verdict and no CRC are given.
  for (int readsBefore : {0, 1, 5}) {
    SCOPED_TRACE(readsBefore);
    Start();
    RecordingStatus status;
    // 68 questions precede the sectors and one precedes each check read, so a stop at question
    // 68+k+1 leaves exactly k reads done.
    status.StopAtQuestion(68 + readsBefore + 1);
    uint16_t crc = 0x1234;
    EXPECT_EQ(loader_.EraseFlash(status, crc), kStoppedByOperator);
    EXPECT_EQ(Requests('g'), 68u);
    EXPECT_EQ(Requests('e'), static_cast<uint64_t>(readsBefore));
    EXPECT_EQ(crc, 0x1234);
    EXPECT_EQ(status.Current(), "Checking for illegal data in boot/loader sectors");
  }
  Start();
  RecordingStatus firmware;
  // The fifth question comes before the fifth of the 16 firmware sectors, so four are erased.
  firmware.StopAtQuestion(5);
  EXPECT_EQ(loader_.EraseFirmware(firmware), kStoppedByOperator);
  EXPECT_EQ(Requests('g'), 4u);
}

TEST_F(SimFlashTest, EraseFirmwareErasesTheSixteenFirmwareSectors) {
  sim::SimProbe& probe = Start();
  const std::vector<uint8_t> data(64, 0x00);
  // 0x100000 and 0x1FFFC0 lie inside the 16 sectors of 0x10000 from 0x100000, and 0x200000 lies
  // just past them.
  probe.WriteFlash(0x100000, data);
  probe.WriteFlash(0x1FFFC0, data);
  probe.WriteFlash(0x200000, data);
  ASSERT_EQ(loader_.EraseFirmware(status_), 0);
  EXPECT_EQ(Requests('g'), 16u);
  EXPECT_TRUE(AllErased(probe.ReadFlash(0x100000, 0x100000)));
  EXPECT_FALSE(AllErased(probe.ReadFlash(0x200000, 64))) << "beyond the firmware region";
  EXPECT_EQ(status_.Texts().size(), 16u);
  EXPECT_EQ(status_.Current(), "Erasing Firmware ... ( 100% )");
}

// The last percentage is shared: after a programming run that stopped at 6%, the firmware
// erase's first text (6%) is not shown and the line keeps the previous text until 12%.
TEST_F(SimFlashTest, EraseFirmwareAfterAProgrammingRunThatStoppedAt6Percent) {
  Start();
  // This leaves the shared last percentage at 3000*100/50000 = 6%. Step 1 of the firmware erase
  // also comes to 100/16 = 6%, so it adds no text, and the 16 texts are this one plus 15 from the
  // erase.
  ProgressReporter(50000, 3000, "Firmware: Programming Flash ... ( %u%% )", status_);
  ASSERT_EQ(loader_.EraseFirmware(status_), 0);
  ASSERT_EQ(status_.Texts().size(), 16u);
  EXPECT_EQ(status_.Texts()[0], "Firmware: Programming Flash ... ( 6% )");
  EXPECT_EQ(status_.Texts()[1], "Erasing Firmware ... ( 12% )");
}

TEST_F(SimFlashTest, EraseFirmwareStopsAtTheFirstFailure) {
  sim::ProbeConfig config;
  // 0x120000 is the third firmware sector, so three erase requests are made, yet the bar still
  // runs to 100%.
  config.faults.eraseFailAt = {0x120000};
  Start(config);
  EXPECT_EQ(loader_.EraseFirmware(status_), kEraseFailed);
  EXPECT_EQ(Requests('g'), 3u);
  EXPECT_EQ(status_.Texts().size(), 16u);
  EXPECT_EQ(status_.Current(), "Erasing Firmware ... ( 100% )");
}

int WriteSetup(Loader& loader, const char* configFile = "tarnix/probe7.cfg") {
  return loader.WriteSetup("192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.99", configFile);
}

TEST_F(SimFlashTest, SetupWriteStoresTheRecordAt0x6000) {
  sim::ProbeConfig config;
  config.serialNumber = "65432178";
  sim::SimProbe& probe = Start(config);
  // 200 bytes cover more than the 104-byte record, so the test shows the erase clears the whole
  // 0x2000-byte sector at 0x6000, not only the record.
  const std::vector<uint8_t> oldRecord(200, 0x00);
  probe.WriteFlash(0x6000, oldRecord);

  ASSERT_EQ(WriteSetup(loader_), 0);
  const SetupRecord expected = BuildSetupRecord("65432178", "192.0.2.10", "255.255.255.0", "192.0.2.1",
                                                "192.0.2.99", "tarnix/probe7.cfg");
  EXPECT_EQ(probe.ReadFlash(0x6000, 104), std::vector<uint8_t>(expected.begin(), expected.end()));
  // Serial 65432178 yields MAC bytes 0x65 0x43 0x21 from its first six digits taken in pairs.
  EXPECT_EQ(probe.ReadFlash(0x6000, 8),
            std::vector<uint8_t>({0x0A, 0x1F, 0x2E, 0x65, 0x43, 0x21, 0xFF, 0xFF}));
  EXPECT_TRUE(AllErased(probe.ReadFlash(0x6000 + 104, 0x2000 - 104)));
  EXPECT_EQ(Requests('g'), 1u);
  EXPECT_EQ(Requests('h'), 1u);
  EXPECT_EQ(Requests('e'), 1u);
}

TEST_F(SimFlashTest, SetupWriteFailures) {
  struct Case {
    const char* what;
    sim::Faults faults;
    int rc;
    uint64_t erases;
  };
  sim::Faults eraseFails;
  eraseFails.eraseFailAt = {0x6000};
  sim::Faults programFails;
  programFails.programFailAt = {0x6000};
  sim::Faults noIdentity;
  noIdentity.shortIdentity = true;
  const Case cases[] = {
      {"erase fails", eraseFails, kEraseFailed, 1},
      {"programming fails", programFails, kProgramFailed, 1},
      {"no identity: refused before erasing", noIdentity, kMalformedReply, 0},
  };
  for (const Case& c : cases) {
    sim::ProbeConfig config;
    config.faults = c.faults;
    Start(config);
    EXPECT_EQ(WriteSetup(loader_), c.rc) << c.what;
    EXPECT_EQ(Requests('g'), c.erases) << c.what;
    // No read-back follows a failed erase, a failed program, or a refusal.
    EXPECT_EQ(Requests('e'), 0u) << c.what;
  }
}

TEST_F(SimFlashTest, SetupWriteToALoaderEchoingRIsRefusedBeforeErasing) {
  sim::ProbeConfig config;
  config.faults.echoR = true;
  Start(config);
  testing::VirtualClock clock;  // the 1000 ms pause after the echo passes at once
  // The virtual clock is installed on media_, so the 1000 ms pause after the echo costs no real
  // time.
  testing::ClockInstall onClock(media_, clock);
  EXPECT_EQ(WriteSetup(loader_), kLoaderEchoedR);
  // The refusal comes before even the identify request.
  EXPECT_EQ(Requests('d'), 0u);
  EXPECT_EQ(Requests('g'), 0u);
}

class SimFlashOverPtyTest : public ::testing::Test, protected testing::LinkUnderTest {};

TEST_F(SimFlashOverPtyTest, EraseAndCheck) {
  testing::SimOnPty sim;
  ASSERT_EQ(link_.Open(sim.Spec(115200)), 0);
  // 0x4000 lies inside the range the full erase clears.
  sim->WriteFlash(0x4000, std::vector<uint8_t>(100, 0x00));
  RecordingStatus status;
  uint16_t crc = 0;
  EXPECT_EQ(loader_.EraseFlash(status, crc), 0);
  EXPECT_EQ(crc, ExpectedCrcOf(sim.probe()));
  EXPECT_TRUE(AllErased(sim->ReadFlash(0x4000, 100)));
  EXPECT_EQ(status.Current(), "Checking for illegal data in boot/loader sectors");

  uint16_t loaderVersion = 0, firmwareVersion = 0;
  std::string serial;
  // The same pty channel still serves an identify after the erase and check.
  EXPECT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
  EXPECT_EQ(serial, "12345678");
  link_.Close();
}

}  // namespace
}  // namespace tarnlink
