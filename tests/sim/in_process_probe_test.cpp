// The simulated probe answered in the test's own thread, through a real link and loader: what a
// Connect, an Erase and an Update find, a probe reached at one address only, the loader's faults,
// and the hook that lets a test act in the middle of an operation.
#include "testkit/in_process_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/link_codes.h"
#include "loader/loader_codes.h"
#include "tests/sim/link_fixture.h"
#include "tests/sim/probe_steps.h"

namespace tarnlink::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::InProcessProbe;

// link_.Open takes this spec. The in-process probe answers it at any address unless AnswerOnlyAt
// narrows it.
constexpr char kSpec[] = "NETWORK 127.0.0.1";

// Identify reads back this serial number and loader version in ConnectFindsTheConfiguredProbe.
ProbeConfig NamedProbe() {
  ProbeConfig config;
  config.serialNumber = "W1N32C0M";
  config.loaderVersion = 103;
  return config;
}

// WithLink gives each test its own link_ and loader_, plus the media_ that each InProcessProbe
// attaches to.
class InProcess : public WithLink {};

TEST_F(InProcess, ConnectFindsTheConfiguredProbe) {
  InProcessProbe probe(media_, NamedProbe());
  ASSERT_EQ(link_.Open(kSpec), 0);
  // firmwareVersion starts at 1, so the expected 0 shows that Identify wrote it.
  uint16_t loaderVersion = 0, firmwareVersion = 1;
  std::string serial;
  EXPECT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
  EXPECT_EQ(serial, "W1N32C0M");
  EXPECT_EQ(loaderVersion, 103);
  EXPECT_EQ(firmwareVersion, 0) << "a fresh probe holds no firmware";
  // Open plus Identify costs exactly one sync frame, one 'r' request and one 'd' request, over a
  // socket connected to port 2001.
  EXPECT_EQ(probe.GetCounters().syncFrames, 1u);
  EXPECT_EQ(probe.Requests('r'), 1u);
  EXPECT_EQ(probe.Requests('d'), 1u);
  EXPECT_EQ(probe.Socket().connectedPort, 2001);
}

TEST_F(InProcess, UpdateLeavesTheImageMarkedAndStartLeavesTheLoader) {
  InProcessProbe probe(media_, NamedProbe());
  testing::TempDir dir;
  const FirmwareFile file = WriteFirmwareFile(dir, 43);
  const UpdateRun run = EraseAndUpdate(*this, kSpec, file.path);
  EXPECT_EQ(run.open, 0);
  EXPECT_EQ(run.identify, 0);
  EXPECT_EQ(run.erase, 0);
  ASSERT_EQ(run.program, 0);
  // The first four bytes at the firmware address hold the AA 55 55 AA mark. The rest of the image
  // follows from byte 4, and the 16 bytes past its end stay erased.
  EXPECT_EQ(probe.ReadFlash(kFirmwareAddress, 4), (Bytes{0xAA, 0x55, 0x55, 0xAA}));
  const auto size = static_cast<uint32_t>(file.image.size());
  EXPECT_EQ(probe.ReadFlash(kFirmwareAddress + 4, size - 4), Bytes(file.image.begin() + 4, file.image.end()));
  EXPECT_EQ(probe.ReadFlash(kFirmwareAddress + size, 16), Bytes(16, 0xFF));
  EXPECT_EQ(probe.LoadedFirmwareVersion(), 43);

  ASSERT_EQ(link_.Open(kSpec), 0);
  EXPECT_EQ(loader_.StartFirmware(), 0);
  // The link is closed before FirmwareStarted is checked. Once the firmware has started, Open gets
  // no answer until ResetLoader brings the loader back.
  link_.Close();
  EXPECT_TRUE(probe.FirmwareStarted());
  EXPECT_EQ(link_.Open(kSpec), kNoAnswer) << "running its firmware, the probe has no loader to answer";
  probe.ResetLoader();
  EXPECT_EQ(link_.Open(kSpec), 0);
}

TEST_F(InProcess, AnswersOnlyWhereItIsReached) {
  struct Case {
    const char* probeAt;  // nullptr: any address
    const char* opened;
    int result;
    bool silent;
  } cases[] = {
      {nullptr, "127.0.0.9", 0, false},
      {"127.0.0.5", "127.0.0.5", 0, false},
      {"127.0.0.5", "127.0.0.6", kNoAnswer, false},
      {nullptr, "127.0.0.5", kNoAnswer, true},
      {"127.0.0.5", "127.0.0.5", kNoAnswer, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.probeAt ? c.probeAt : "any") + (c.silent ? " silent, " : ", ") + c.opened);
    InProcessProbe probe(media_);
    if (c.probeAt) probe.AnswerOnlyAt(c.probeAt);
    probe.SetSilent(c.silent);
    // The time is taken from the probe's virtual clock, so the time-outs are measured without real
    // waiting. The test expects at least six waits of 500.
    const uint32_t before = probe.Clock().Now();
    EXPECT_EQ(link_.Open(std::string("NETWORK ") + c.opened), c.result);
    link_.Close();
    if (c.result != 0) {
      // Every start-up try waited its whole time-out, on the virtual clock.
      EXPECT_GE(probe.Clock().Now() - before, 6u * 500u);
      // An open that got no answer leaves the sync counter at zero.
      EXPECT_EQ(probe.GetCounters().syncFrames, 0u);
    }
  }
}

TEST_F(InProcess, RepeatedRequestGetsTheSameReplyWithoutRunningAgain) {
  InProcessProbe probe(media_);
  // The header byte 0x50 carries sequence 1 in its top two bits, and the length byte 0x08 covers
  // the 'h' request's eight bytes. The reply is two header bytes plus the six-byte 'h' answer.
  const Bytes program{0x50, 0x08, 'h', 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x0F};
  const auto exchange = [&probe](const Bytes& frame) { return ExchangeBare(probe.Socket(), frame); };
  const Bytes first = exchange(program);
  ASSERT_EQ(first.size(), 2u + 6u);
  EXPECT_EQ(first[0] >> 6, 1) << "the request's sequence bits";
  // If the repeat ran again, 0xFF AND 0x0F would give 0x0F. The byte staying 0xFF proves that the
  // cached reply was resent instead.
  probe.WriteFlash(kFirmwareAddress, Bytes{0xFF});  // a second run would program it again
  EXPECT_EQ(exchange(program), first);
  EXPECT_EQ(probe.ReadFlash(kFirmwareAddress, 1)[0], 0xFF);
  EXPECT_EQ(probe.GetCounters().duplicates, 1u);
  // A sync starts a fresh sequence: the same frame after it is a new request.
  EXPECT_EQ(exchange({0x00, 0x01, 0x01}), (Bytes{0x00, 0x01, 0x01}));
  // After the sync, the same frame programs again and the byte becomes 0x0F. Requests('h') counts
  // all three arrivals, the replayed one included.
  EXPECT_EQ(exchange(program), first);
  EXPECT_EQ(probe.ReadFlash(kFirmwareAddress, 1)[0], 0x0F);
  EXPECT_EQ(probe.Requests('h'), 3u);
}

TEST_F(InProcess, LoaderFaultsReachTheLoader) {
  struct Case {
    const char* name;
    // Each case pairs one fault with the loader call that meets it and the code that call must
    // return. eraseFailAt names a firmware sector, and stopAfterRequests = 0 leaves the erase
    // unanswered.
    void (*set)(Faults&);
    int (*run)(Loader&, testing::RecordingStatus&);
    int result;
  } cases[] = {
      {"echoR", [](Faults& f) { f.echoR = true; },
       [](Loader& l, testing::RecordingStatus&) {
         uint16_t a = 0, b = 0;
         std::string s;
         return l.Identify(a, b, s);
       },
       kLoaderEchoedR},
      {"eraseFailAt", [](Faults& f) { f.eraseFailAt = {0x120000}; },
       [](Loader& l, testing::RecordingStatus& s) { return l.EraseFirmware(s); }, kEraseFailed},
      {"programFailAt", [](Faults& f) { f.programFailAt = {0x100000}; },
       [](Loader& l, testing::RecordingStatus&) {
         uint32_t value = 0;
         const uint8_t byte = 0;
         return l.ProgramBlock(0x100000, 1, &byte, value);
       },
       kProgramFailed},
      {"stopAfterRequests", [](Faults& f) { f.stopAfterRequests = 0; },
       [](Loader& l, testing::RecordingStatus& s) { return l.EraseFirmware(s); }, kNoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessProbe probe(media_);
    // The link is opened before the fault is set, so start-up is unaffected and only the call
    // under test meets the fault.
    ASSERT_EQ(link_.Open(kSpec), 0);
    Faults faults;
    c.set(faults);
    probe.SetFaults(faults);
    testing::RecordingStatus status;
    EXPECT_EQ(c.run(loader_, status), c.result);
    link_.Close();
  }
}

TEST_F(InProcess, ShortIdentityLeavesTheSerialNumberUnread) {
  ProbeConfig config = NamedProbe();
  // With shortIdentity the 'd' reply is one byte short. Identify still returns 0 but gives loader
  // version 0 and leaves the serial number as it was.
  config.faults.shortIdentity = true;
  InProcessProbe probe(media_, config);
  ASSERT_EQ(link_.Open(kSpec), 0);
  uint16_t loaderVersion = 1, firmwareVersion = 1;
  std::string serial = "untouched";
  EXPECT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serial), 0);
  EXPECT_EQ(loaderVersion, 0);
  EXPECT_EQ(serial, "untouched");
}

TEST_F(InProcess, HookRunsBeforeEachRequestSoATestCanStopAnErase) {
  InProcessProbe probe(media_);
  std::string letters;
  // beforeRequest receives each request's letter before the probe handles it. Collecting the
  // letters shows exactly how far the erase got.
  probe.beforeRequest = [&letters](char letter) { letters += letter; };
  probe.WriteFlash(kFirmwareAddress + 0x20000, Bytes{0x00});
  ASSERT_EQ(link_.Open(kSpec), 0);
  testing::RecordingStatus status;
  // The operator stops once the second sector's erase has been asked for.
  status.StopWhen([&letters] { return std::count(letters.begin(), letters.end(), 'g') >= 2; });
  EXPECT_EQ(loader_.EraseFirmware(status), kStoppedByOperator);
  EXPECT_EQ(letters, "gg");
  // The second sector was erased before the stop took effect, and the third sector kept its 0x00.
  EXPECT_EQ(probe.ReadFlash(kFirmwareAddress + 0x10000, 1), Bytes{0xFF});
  EXPECT_EQ(probe.ReadFlash(kFirmwareAddress + 0x20000, 1), Bytes{0x00})
      << "the third sector was never erased";

  // The probe taken away just before a request: no reply reaches the link.
  probe.WriteFlash(0x200000, Bytes{0x00});
  // Silence is switched on only for an erase request, so the 'g' request is dropped and everything
  // before it is still answered.
  probe.beforeRequest = [&probe](char letter) { probe.SetSilent(letter == 'g'); };
  EXPECT_EQ(loader_.EraseSector(0x200000), kNoAnswer);
  EXPECT_EQ(probe.ReadFlash(0x200000, 1), Bytes{0x00}) << "a request not answered was not acted on";
}

// The second probe, built on the same flashFile, reads the bytes the first one programmed, while
// the byte after them stays erased. A flash file that does not exist yet leaves LastError empty.
TEST_F(InProcess, FlashFileCarriesTheImageToTheNextProbe) {
  testing::TempDir dir;
  ProbeConfig config;
  config.flashFile = (dir / "flash.bin").string();
  {
    InProcessProbe probe(media_, config);
    EXPECT_EQ(probe.LastError(), "");
    ASSERT_EQ(link_.Open(kSpec), 0);
    uint32_t value = 0;
    const uint8_t bytes[] = {0x12, 0x34};
    EXPECT_EQ(loader_.ProgramBlock(0x300000, 2, bytes, value), 0);
    link_.Close();
  }
  InProcessProbe again(media_, config);
  EXPECT_EQ(again.ReadFlash(0x300000, 3), (Bytes{0x12, 0x34, 0xFF}));
  EXPECT_EQ(again.GetCounters().saveFailures, 0u);
}

}  // namespace
}  // namespace tarnlink::sim
