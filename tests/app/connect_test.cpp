// Connect and Current against the simulated probe over UDP loopback; the absent probe on a
// scripted socket whose waits run on the virtual clock.
#include <QApplication>

#include "link/channels.h"
#include "link/link.h"
#include "loader/flash_ops.h"
#include "loader/setup_record.h"
#include "platform/udp_socket.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/loopback.h"
#include "testkit/tap_udp_socket.h"
#include "testkit/virtual_clock.h"
#include "tests/app/app_fixture.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink {
namespace {

using testing::DialogTest;
using testing::SimOnLoopback;
using testing::TapUdpSocket;

sim::ProbeConfig Probe(uint16_t loaderVersion, int firmwareVersion, std::string serialNumber = "87654321") {
  sim::ProbeConfig config;
  config.loaderVersion = loaderVersion;
  config.firmwareVersion = firmwareVersion;
  config.serialNumber = std::move(serialNumber);
  return config;
}

// The machine's socket layer, with the address of every channel it opens written down.
// Records every address the network channel connects to, on the real socket layer.
struct AddressRecordingSocket : TapUdpSocket {
  explicit AddressRecordingSocket(testing::SwitchedMedia& media) : TapUdpSocket(media) {
    onConnect = [this](uint32_t address) { connects.push_back(address); };
  }
  std::vector<uint32_t> connects;
};

TEST_F(DialogTest, ConnectShowsTheProbesIdentity) {
  const struct {
    int loadedVersion;
    int fileVersion;  // 0: no file
    const char* loadedText;
    const char* buttons;  // Connect Current Erase Transmit Update
  } cases[] = {
      {101, 102, "1.01", "11111"},
      {101, 101, "1.01", "11110"},
      {0, 0, "unknown", "11110"},
      {101, 0, "1.01", "11111"},  // no file at all still differs from the loaded version
  };
  for (const auto& c : cases) {
    // The trace number joins both versions so a failing case can be told apart, e.g. loaded 101
    // with file 102 traces as 101102.
    SCOPED_TRACE(c.loadedVersion * 1000 + c.fileVersion);
    // Emptying the tool's folder between cases keeps a firmware file written for one case from
    // becoming the newest version in the next; case 3 and case 4 both rely on there being no file
    // at all.
    std::filesystem::remove_all(exeDir_.path());
    std::filesystem::create_directories(exeDir_.path());
    if (c.fileVersion) WriteFirmware(static_cast<uint16_t>(c.fileVersion));
    // The loader version 102 is expected to show as "1.02", so versions are displayed as
    // hundredths.
    SimOnLoopback sim(Probe(102, c.loadedVersion));
    boxes_.shown.clear();
    CSetupDlg& dlg = Open(Network(sim.address()));

    Click("connectButton");
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Label("serialNumberText")->text(), "87654321");
    EXPECT_EQ(Label("macAddressText")->text(), "0A1F2E876543");
    EXPECT_EQ(Label("loaderVersionText")->text(), "1.02");
    EXPECT_EQ(Label("loadedVersionText")->text(), c.loadedText);
    // Each character is one button in the order Connect, Current, Erase, Transmit, Update. Only
    // the Update character changes: it is 0 when the loaded version equals the newest file's, as
    // in 101/101 and in 0/0, where "unknown" meets "no file".
    EXPECT_EQ(Buttons(), c.buttons);
    EXPECT_EQ(dlg.Core().m_loaderVersion, 102);
    EXPECT_TRUE(probe_.link_.IsOpen()) << "the channel stays open for the next command";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Both status texts must reach the painted record, not just the final one, because the dialog
    // stays blocked in Connect between them.
    EXPECT_EQ(painted_->texts, (std::vector<std::string>{"Connecting to TARN Loader ...",
                                                         "Connecting to TARN Loader passed!"}))
        << "each status text is painted while the command still blocks";
    // Destroying the dialog and closing the channel, which Connect leaves open, lets the next case
    // open a fresh dialog on a new simulated probe.
    dialog_.reset();
    probe_.link_.Close();
  }
}

// The probe answers only at the fallback address, an address of this test's own: a probe at the
// shared test fallback would answer other tests' Connects that run at the same time.
TEST_F(DialogTest, ConnectFallsBackToTheLoadersOwnAddressAfterSixAttempts) {
  // Each UniqueLoopbackAddress call gives a separate address, so no probe listens at the
  // configured one and only the fallback probe can answer.
  const std::string fallback = testing::UniqueLoopbackAddress();
  sim::SimProbe fallbackProbe(Probe(102, 0, "F0F1F2F3"));
  ASSERT_TRUE(fallbackProbe.StartUdp(fallback, 2001)) << fallbackProbe.LastError();
  const std::string configured = testing::UniqueLoopbackAddress();  // no probe there
  // The recorder is built on the fixture's switched media before Open, so every channel the dialog
  // opens on Connect goes through it and is logged.
  AddressRecordingSocket socket(probe_.media_);
  CSetupDlg& dlg = Open(Network(configured), fallback);

  Click("connectButton");

  // Seven recorded connects means six failed attempts at the configured address and success on the
  // first fallback attempt; a longer or shorter list shows the switch-over happened at a different
  // attempt.
  ASSERT_EQ(socket.connects.size(), 7u) << "success at attempt 7";
  for (int i = 0; i < 6; ++i) EXPECT_EQ(socket.connects[i], socket.ParseDotted(configured));
  EXPECT_EQ(socket.connects[6], socket.ParseDotted(fallback));
  EXPECT_EQ(Status(), "Connecting to TARN Loader passed!");
  EXPECT_EQ(Label("serialNumberText")->text(), "F0F1F2F3");
  EXPECT_EQ(Edit("tarnIpEdit")->text().toStdString(), configured) << "the field keeps the configured address";
  EXPECT_EQ(dlg.Core().m_tarnIp, configured);
  EXPECT_TRUE(boxes_.shown.empty());

  // The probe is told the address the operator configured, not the one that reached it.
  Click("transmitButton");
  EXPECT_EQ(Status(), "Writing setup data passed");
  // The expected record carries the configured address, so a record carrying the fallback address
  // would not match the flash bytes read back below.
  const SetupRecord expected =
      BuildSetupRecord("F0F1F2F3", configured, "255.255.255.0", "255.255.255.255", "111.111.111.111", "");
  EXPECT_TRUE(fallbackProbe.ReadFlash(kSetupRecordAddress, kSetupRecordBytes) ==
              std::vector<uint8_t>(expected.begin(), expected.end()));
  fallbackProbe.Stop();
}

TEST_F(DialogTest, ConnectWithoutAProbeGivesUpAfterTenAttempts) {
  testing::VirtualClock clock;
  // The fake socket's waits advance the virtual clock instead of real time, so ten timed-out
  // attempts finish at once.
  testing::FakeUdpSocket socket(probe_.media_, &clock);
  std::vector<uint32_t> sentTo;
  // The responder records the connected address of every packet sent and returns no replies, so
  // every attempt times out.
  socket.SetResponder([&](const testing::Bytes&) {
    sentTo.push_back(socket.connectedAddress);
    return std::vector<testing::Bytes>{};
  });
  const uint32_t startMs = clock.Now();
  CSetupDlg& dlg = Open(Network("127.0.0.9"));

  Click("connectButton");

  EXPECT_EQ(socket.creates, 10);
  EXPECT_FALSE(socket.SocketOpen());
  ASSERT_FALSE(sentTo.empty());
  // Every send must go to either the configured or the fallback address; the next check fails if
  // any other address appears.
  const auto atConfigured = std::count(sentTo.begin(), sentTo.end(), socket.ParseDotted("127.0.0.9"));
  const auto atFallback = std::count(sentTo.begin(), sentTo.end(), socket.ParseDotted(kTestFallback));
  EXPECT_EQ(atConfigured + atFallback, static_cast<long>(sentTo.size()));
  // Equal sends per attempt make the counts scale with attempts: with three sends each, 18
  // configured sends times 4 equals 12 fallback sends times 6, both 72.
  EXPECT_EQ(atConfigured * 4, atFallback * 6)
      << "six attempts at the configured address, four at the fallback";
  EXPECT_EQ(sentTo.back(), socket.ParseDotted(kTestFallback));
  // Ten attempts each waiting at least 6 × 500 ms give the 30000 ms floor on the virtual clock.
  EXPECT_GE(clock.Now() - startMs, 10u * 6u * 500u) << "every attempt waited out its start-up";

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Cannot connect to TARN loader!");
  EXPECT_EQ(boxes_.shown[0].caption, "Tarnlink");
  EXPECT_EQ(boxes_.shown[0].icon, QMessageBox::NoIcon);
  EXPECT_FALSE(boxes_.shown[0].waitCursor);
  // The message box records the status text shown while it was open, which is still the
  // in-progress text; the failure text is set only after the box closes.
  EXPECT_EQ(boxes_.shown[0].status, "Connecting to TARN Loader ...");
  EXPECT_EQ(Status(), "Connecting to TARN loader failed!");
  EXPECT_EQ(Edit("tarnIpEdit")->text(), "127.0.0.9");
  EXPECT_EQ(dlg.Core().m_tarnIp, "127.0.0.9");
  // After a failed first Connect only Connect stays enabled.
  EXPECT_EQ(Buttons(), "10000");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DialogTest, ConnectToALoaderWithoutIdentityStopsAtOnce) {
  sim::ProbeConfig config = Probe(102, 101);
  // The short identity fault makes the loader's reply too short to carry an identity.
  config.faults.shortIdentity = true;
  SimOnLoopback sim(config);
  Open(Network(sim.address()));

  Click("connectButton");

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "There is no TARNIX connected!");
  EXPECT_EQ(Status(), "Connecting to TARN loader failed!");
  // A single 'd' request proves the dialog gives up on a short identity at once instead of
  // retrying as it does on silence.
  EXPECT_EQ(sim->GetCounters().requests['d'], 1u) << "one attempt only";
  EXPECT_EQ(Label("loaderVersionText")->text(), "unknown");
  EXPECT_EQ(Label("loadedVersionText")->text(), "unknown");
  EXPECT_EQ(Label("macAddressText")->text(), "0A1F2E") << "rebuilt from the serial number there was";
  EXPECT_FALSE(probe_.link_.IsOpen());
  EXPECT_EQ(Buttons(), "10000");
}

TEST_F(DialogTest, LongStoredAddressStopsConnectBeforeAnyTraffic) {
  SimOnLoopback sim;
  SetupSettings settings = Network(sim.address());
  // This gateway is 16 characters, one past the 15-character limit the exchange enforces.
  settings.gateway = "255.255.255.2550";
  Open(settings);
  Click("connectButton");
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Please enter no more than 15 characters.");
  EXPECT_EQ(Status(), "") << "nothing else happens";
  // Zero transmissions show that validation runs before any channel is opened.
  EXPECT_EQ(sim->GetCounters().transmissions, 0u);
  EXPECT_FALSE(probe_.link_.IsOpen());
}

TEST_F(DialogTest, FailedConnectAfterASuccessfulOneChangesNoButton) {
  WriteFirmware(102);
  auto sim = std::make_unique<SimOnLoopback>(Probe(102, 101));
  Open(Network(sim->address()));
  Click("connectButton");
  ASSERT_EQ(Buttons(), "11111");

  sim::Faults faults;
  faults.shortIdentity = true;
  (*sim)->SetFaults(faults);
  Click("connectButton");
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "There is no TARNIX connected!");
  // A failed Connect leaves the buttons as the earlier success set them but still closes the
  // channel.
  EXPECT_EQ(Buttons(), "11111");
  EXPECT_FALSE(probe_.link_.IsOpen());
}

TEST_F(DialogTest, CurrentReadsTheVersionsAgain) {
  WriteFirmware(102);
  SimOnLoopback sim(Probe(102, 101));
  CSetupDlg& dlg = Open(Network(sim.address()));
  Click("connectButton");
  ASSERT_EQ(Buttons(), "11111");

  // After the loader is reset, Current must read the versions afresh from the probe.
  sim->ResetLoader();
  // Clearing the painted record leaves only the texts Current paints.
  painted_->Clear();
  Click("currentButton");
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(painted_->texts, (std::vector<std::string>{"Reading current versions, please wait.",
                                                       "Reading current versions passed!"}));
  EXPECT_EQ(Label("loadedVersionText")->text(), "1.01");
  EXPECT_EQ(dlg.Core().m_loadedVersion, 101);
  EXPECT_TRUE(Button("updateButton")->isEnabled());
}

// Current decides Update afresh from the versions it has just read: enabled exactly when the
// loaded version differs from the newest file's, whatever state Update was in before.
TEST_F(DialogTest, CurrentEnablesUpdateExactlyWhenTheVersionsDiffer) {
  const struct {
    uint16_t newestFile;  // 0: no firmware file
    int loaded;           // 0: no firmware in the probe
    bool updateBefore;
    bool updateAfter;
  } cases[] = {
      {102, 101, false, true}, {101, 102, false, true}, {102, 102, false, false},
      {102, 102, true, false}, {0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "file " << c.newestFile << ", loaded " << c.loaded << ", Update "
                                      << (c.updateBefore ? "enabled" : "disabled") << " before");
    // Removing every file between cases gives each case only its own newest firmware file.
    for (const auto& file : std::filesystem::directory_iterator(exeDir_.path()))
      std::filesystem::remove(file);
    if (c.newestFile != 0) WriteFirmware(c.newestFile);
    SimOnLoopback sim(Probe(102, c.loaded));
    CSetupDlg& dlg = Open(Network(sim.address()));
    Click("connectButton");
    ASSERT_EQ(Status(), "Connecting to TARN Loader passed!");
    // Update is forced into the case's starting state after Connect, so the result shows Current
    // sets it again and does not just keep it.
    Button("updateButton")->setEnabled(c.updateBefore);

    Click("currentButton");

    ASSERT_EQ(Status(), "Reading current versions passed!");
    EXPECT_EQ(dlg.Core().m_newestVersion, c.newestFile);
    EXPECT_EQ(dlg.Core().m_loadedVersion, c.loaded);
    EXPECT_EQ(Button("updateButton")->isEnabled(), c.updateAfter);
    // Painted record, dialog and channel are all reset so the next case starts with nothing from
    // this one.
    painted_.reset();
    dialog_.reset();
    probe_.link_.Close();
  }
}

TEST_F(DialogTest, CurrentWithoutAChannelFails) {
  // Default settings and no Connect leave no channel open for Current to use.
  Open(SetupSettings{});
  // Current is enabled only after an earlier Connect, so it is enabled by hand here to reach the
  // click.
  Button("currentButton")->setEnabled(true);  // as after an earlier Connect
  Click("currentButton");
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Communication with TARN failed!");
  EXPECT_EQ(boxes_.shown[0].caption, "Tarnlink");
  EXPECT_FALSE(boxes_.shown[0].waitCursor);
  EXPECT_EQ(boxes_.shown[0].status, "Reading current versions, please wait.");
  EXPECT_EQ(Status(), "Reading current versions failed!");
  // The MAC label is still refilled after the failed read, from a serial number that is empty
  // here.
  EXPECT_EQ(Label("macAddressText")->text(), "0A1F2E");
}

}  // namespace
}  // namespace tarnlink
