// The in-process probe is the simulated probe: the same frames get the same answers from both,
// and the same operator steps through a real link leave the same flash, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/flash_model.h"
#include "testkit/in_process_probe.h"
#include "testkit/link_under_test.h"
#include "tests/sim/probe_steps.h"
#include "tests/sim/raw_client.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::InProcessProbe;
using testing::SimOnLoopback;

// A probe that has been in use: its own boot sector bytes, an old image and a setup record.
ProbeConfig UsedProbe() {
  ProbeConfig config;
  config.serialNumber = "CR055CHK";
  config.loaderVersion = 104;
  config.probeBytes = {8, 7, 6, 5, 4, 3, 2, 1};
  return config;
}

template <typename Probe>
void MarkAsUsed(Probe& probe) {
  probe.WriteFlash(0x6000, Bytes{0x01, 0x02, 0x03});
  probe.WriteFlash(0x100000, Bytes{0xAA, 0x55, 0x55, 0xAA, 0x00, 0x00});
  probe.WriteFlash(0x3FFFF0, Bytes(16, 0x5A));
}

TEST(InProcessCross, SameFramesGetTheSameAnswersAsOverUdp) {
  const std::vector<Bytes> frames = {
      {0x00, 0x01, 0x01},                                           // sync
      {0x00, 0x05, 0x03, 0x00, 0x01, 0xC2, 0x00},                   // speed change
      {0x90, 0x01, 'r'},                                            // sequence 2
      {0xD0, 0x01, 'd'},                                            // sequence 3
      {0x10, 0x07, 'e', 0x00, 0x01, 0x00, 0x00, 0x00, 0x40},        // the loader's first bytes
      {0x50, 0x05, 'g', 0x00, 0x00, 0x60, 0x00},                    // erase the setup sector
      {0x50, 0x05, 'g', 0x00, 0x01, 0x00, 0x00},                    // a loader sector: refused
      {0x10, 0x08, 'h', 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x0F},  // program a byte
      {0x10, 0x08, 'h', 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x0F},  // the same again: a repeat
      {0x10, 0x07, 'e', 0x00, 0x10, 0x00, 0x00, 0x00, 0x02},        // read it back
      {0x10, 0x01, 'x'},                                            // no such command
      {0x10, 0x02, 'e', 0x00},                                      // too short
      {0x10, 0x05, 'r'},                                            // header length too long
      {0x28, 0x01, 0x01},                                           // no known kind
      {0x00, 0x01, 0x02},                                           // no known start-up frame
      {0x10, 0x01, 'q'},                                            // start the firmware
      {0x00, 0x01, 0x01},                                           // no loader left to answer
  };
  testing::LinkUnderTest unused;
  InProcessProbe inProcess(unused.media_, UsedProbe());
  SimOnLoopback overUdp(UsedProbe());
  MarkAsUsed(inProcess);
  MarkAsUsed(overUdp.probe());
  RawUdpClient client(overUdp.address(), 2001);
  for (const Bytes& frame : frames) {
    SCOPED_TRACE(::testing::PrintToString(frame));
    const Bytes answer = ExchangeBare(inProcess.Socket(), frame);
    // Where the in-process probe is silent, a short look is enough to see the other is too.
    EXPECT_EQ(answer, client.Exchange(frame, answer.empty() ? 150 : 2000));
  }
  const Counters a = inProcess.GetCounters(), b = overUdp->GetCounters();
  EXPECT_EQ(a.requests, b.requests);
  EXPECT_EQ(a.transmissions, b.transmissions);
  EXPECT_EQ(a.duplicates, b.duplicates);
  EXPECT_EQ(a.syncFrames, b.syncFrames);
  EXPECT_EQ(a.speedChanges, b.speedChanges);
  EXPECT_EQ(a.framesIgnored, b.framesIgnored);
  EXPECT_EQ(inProcess.FirmwareStarted(), overUdp->FirmwareStarted());
}

TEST(InProcessCross, SameUpdateLeavesTheSameFlashAsOverUdp) {
  testing::TempDir dir;
  const FirmwareFile file = WriteFirmwareFile(dir, 44);

  testing::LinkUnderTest inProcessLink;
  InProcessProbe inProcess(inProcessLink.media_, UsedProbe());
  MarkAsUsed(inProcess);
  const UpdateRun viaInProcess = EraseAndUpdate(inProcessLink, "NETWORK 127.0.0.1", file.path);

  testing::LinkUnderTest udpLink;
  SimOnLoopback overUdp(UsedProbe());
  MarkAsUsed(overUdp.probe());
  const UpdateRun viaUdp = EraseAndUpdate(udpLink, overUdp.Spec(), file.path);

  for (const UpdateRun* run : {&viaInProcess, &viaUdp}) {
    EXPECT_EQ(run->open, 0);
    EXPECT_EQ(run->identify, 0);
    EXPECT_EQ(run->erase, 0);
    EXPECT_EQ(run->program, 0);
  }
  EXPECT_EQ(viaInProcess.serialNumber, viaUdp.serialNumber);
  EXPECT_EQ(viaInProcess.loaderVersion, viaUdp.loaderVersion);
  EXPECT_EQ(viaInProcess.firmwareVersion, viaUdp.firmwareVersion);
  EXPECT_EQ(viaInProcess.crc, viaUdp.crc);
  EXPECT_EQ(inProcess.LoadedFirmwareVersion(), 44);
  EXPECT_EQ(overUdp->LoadedFirmwareVersion(), 44);
  // Whole images compared: a difference anywhere (boot sectors, setup record, image, the rest)
  // would show. EXPECT_TRUE keeps 4 MiB out of the failure message.
  const Bytes inProcessFlash = inProcess.ReadFlash(0, kFlashBytes);
  const Bytes udpFlash = overUdp->ReadFlash(0, kFlashBytes);
  ASSERT_EQ(inProcessFlash.size(), kFlashBytes);
  EXPECT_TRUE(inProcessFlash == udpFlash);
  EXPECT_EQ(inProcessFlash[0x100004], file.image[4]) << "the image was programmed";
  EXPECT_EQ(inProcessFlash[0x3FFFF0], 0xFF) << "the erase reached the end of the flash";
}

}  // namespace
}  // namespace tarnlink::sim
