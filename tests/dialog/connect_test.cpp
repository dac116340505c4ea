// Connect, Current, OK and Cancel.
#include <string>
#include <vector>

#include "ops/probe_ops.h"
#include "tests/dialog/dialog_fixture.h"

namespace tarnlink::testing {
namespace {

// The expected MAC text comes from ProbeIdentity's own derivation, so the test does not hard-code
// it.
std::string MacOf(const std::string& serialNumber) {
  ProbeIdentity identity;
  identity.serialNumber = serialNumber;
  return identity.MacAddress();
}

// A firmware file 1.03 lies beside the tool and the probe holds none, so after connecting every
// button is on, Update included.
TEST_F(DialogCoreTest, ConnectShowsTheProbesIdentityAndOpensTheCommands) {
  WriteFirmware(103);
  dialog::SetupDialog& dlg = Open();
  dlg.OnConnect();

  // The leading "" is the status line cleared when the dialog opens.
  EXPECT_EQ(view_.statusTexts, (std::vector<std::string>{"", "Connecting to TARN Loader ...",
                                                         "Connecting to TARN Loader passed!"}));
  EXPECT_TRUE(view_.boxes.empty());
  EXPECT_EQ(view_.Text(Control::kSerialNumber), "12345678");
  EXPECT_EQ(view_.Text(Control::kMacAddress), MacOf("12345678"));
  EXPECT_EQ(view_.Text(Control::kLoaderVersion), "1.02");
  EXPECT_EQ(view_.Text(Control::kLoadedVersion), "unknown") << "a fresh probe holds no firmware";
  // Order: Connect, Current, Erase, Transmit, Update.
  EXPECT_EQ(view_.Buttons(), "11111");
  ASSERT_FALSE(view_.bars.empty());
  EXPECT_EQ(view_.bars.front().label, "attempt 1 of 10");
  EXPECT_EQ(view_.bars.front().maximum, 10);
  EXPECT_FALSE(view_.busy);
  EXPECT_FALSE(view_.barShown) << "the bar goes with the command";
  EXPECT_FALSE(dlg.CommandRunning());
}

TEST_F(DialogCoreTest, ConnectTurnsToTheFallbackAddressAfterSixAttempts) {
  probe_.AnswerOnlyAt(kTestFallback);
  dialog::SetupDialog& dlg = Open(Network("127.0.0.8"));
  dlg.OnConnect();
  EXPECT_EQ(view_.Text(Control::kStatus), "Connecting to TARN Loader passed!");
  EXPECT_EQ(view_.bars.back().label, "attempt 7 of 10");
  EXPECT_EQ(view_.Text(Control::kTarnIp), "127.0.0.8") << "the field keeps the configured address";
}

// A Connect that fails says why in a box after the busy cursor has gone, then in the status line;
// no button changes. Whether the MAC text is rebuilt depends on whether the loader was asked at
// all: a channel that never opened leaves it as it was.
TEST_F(DialogCoreTest, FailedConnectSaysWhyAndKeepsTheMacTextItNeverAskedFor) {
  // silent keeps the simulated probe from answering; shortIdentity makes its identity reply short;
  // a non-zero portIndex picks a COM port.
  struct Case {
    const char* name;
    int portIndex;
    bool silent;
    bool shortIdentity;
    const char* message;
    const char* mac;  // the MAC text afterwards
  };
  // Only the third case reaches the loader, so only there is the MAC text rebuilt from its answer;
  // the first two leave it empty, as opening left it.
  const Case cases[] = {
      {"no probe on the network", 0, true, false, "Cannot connect to TARN loader!", ""},
      {"a COM port that cannot open", 3, false, false, "Cannot connect to TARN loader!", ""},
      {"a loader without identity", 0, false, true, "There is no TARNIX connected!", "0A1F2E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The view lives for the whole test while Open replaces the dialog each time, so the boxes of
    // earlier cases are cleared.
    view_.boxes.clear();
    probe_.SetSilent(c.silent);
    sim::Faults faults;
    faults.shortIdentity = c.shortIdentity;
    probe_.SetFaults(faults);
    SetupSettings settings = Network();
    settings.portIndex = c.portIndex;
    if (c.portIndex != 0) settings.speedIndex = -1;  // refused before any device is opened
    dialog::SetupDialog& dlg = Open(settings);
    dlg.OnConnect();

    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].text, c.message);
    EXPECT_EQ(view_.boxes[0].caption, "Tarnlink");
    // No icon, and the busy cursor is already gone when the box shows.
    EXPECT_EQ(view_.boxes[0].icon, BoxIcon::kNone);
    EXPECT_FALSE(view_.boxes[0].busy);
    EXPECT_EQ(view_.Text(Control::kStatus), "Connecting to TARN loader failed!");
    EXPECT_EQ(view_.Text(Control::kMacAddress), c.mac);
    // Only Connect stays on, as on opening.
    EXPECT_EQ(view_.Buttons(), "10000");
    // The TARN address keeps the Network() value even in the COM port case.
    EXPECT_EQ(dlg.m_tarnIp, kProbeAddress);
  }
}

// No firmware file is written, so the good connect leaves Update off: "11110".
TEST_F(DialogCoreTest, AFailedConnectAfterAGoodOneChangesNoButtonAndKeepsTheIdentity) {
  dialog::SetupDialog& dlg = Connected();
  const std::string mac = view_.Text(Control::kMacAddress);
  probe_.SetSilent(true);
  dlg.OnConnect();
  EXPECT_EQ(view_.Text(Control::kStatus), "Connecting to TARN loader failed!");
  EXPECT_EQ(view_.Buttons(), "11110") << "as the good one left them: no newer file";
  EXPECT_EQ(view_.Text(Control::kSerialNumber), "12345678");
  EXPECT_EQ(view_.Text(Control::kMacAddress), mac);
}

// The onStatus hook cancels as soon as the connecting text appears. The runner does the work in
// place, so the cancel lands in the middle of the attempts.
TEST_F(DialogCoreTest, CancelWhileConnectingStopsTheAttemptsWithoutABox) {
  probe_.SetSilent(true);
  dialog::SetupDialog& dlg = Open();
  view_.onStatus = [&](const std::string& text) {
    if (text == "Connecting to TARN Loader ...") dlg.OnCancel();
  };
  dlg.OnConnect();
  EXPECT_TRUE(view_.boxes.empty()) << "no question and no message";
  EXPECT_EQ(view_.Text(Control::kStatus), "Connecting to TARN loader stopped!");
  EXPECT_FALSE(view_.closedAccepted.has_value()) << "Cancel stopped the command, not the dialog";
  // At most one bar means no second attempt began after the cancel.
  EXPECT_LE(view_.bars.size(), 1u);
}

TEST_F(DialogCoreTest, CurrentReadsTheVersionsAgainOrSaysItFailed) {
  WriteFirmware(101);
  dialog::SetupDialog& dlg = Connected();
  EXPECT_EQ(view_.Buttons(), "11111");
  // The probe gets the newest firmware behind the dialog's back; Current finds it.
  dlg.OnUpdate();
  // Clearing the dialog's loaded version makes the Update button's state depend on what Current
  // reads back.
  dlg.m_loadedVersion = 0;
  view_.statusTexts.clear();
  dlg.OnCurrent();
  EXPECT_EQ(view_.statusTexts, (std::vector<std::string>{"Reading current versions, please wait.",
                                                         "Reading current versions passed!"}));
  EXPECT_EQ(view_.Text(Control::kLoadedVersion), "1.01");
  // Loaded 1.01 equals the newest file, 1.01, so Update goes off.
  EXPECT_FALSE(view_.IsEnabled(Control::kUpdate)) << "the newest file is loaded";

  // The silent probe makes the second read fail.
  probe_.SetSilent(true);
  dlg.OnCurrent();
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].text, "Communication with TARN failed!");
  EXPECT_EQ(view_.boxes[0].status, "Reading current versions, please wait.") << "the box comes first";
  EXPECT_EQ(view_.Text(Control::kStatus), "Reading current versions failed!");
}

// The typed name and picked speed reach Settings only through the exchange that OK runs.
TEST_F(DialogCoreTest, OkStartsTheFirmwareAndEndsWithTheFieldsTaken) {
  dialog::SetupDialog& dlg = Connected();
  view_.Type(Control::kConfigFile, "new.cfg");
  view_.Pick(Control::kSpeedList, 4);
  dlg.OnOK();
  EXPECT_EQ(view_.statusTexts, std::vector<std::string>{"Starting firmware please wait...."});
  EXPECT_TRUE(probe_.FirmwareStarted());
  ASSERT_TRUE(view_.closedAccepted.has_value());
  EXPECT_TRUE(*view_.closedAccepted);
  EXPECT_EQ(dlg.Settings().configFile, "new.cfg");
  EXPECT_EQ(dlg.Settings().speedIndex, 4);
}

// A 16-character host address fails the save exchange, so OK shows one warning box and leaves the
// dialog open.
TEST_F(DialogCoreTest, OkWithALongAddressStaysOpenAndCancelEndsWithoutTakingFields) {
  dialog::SetupDialog& dlg = Connected();
  view_.Type(Control::kHostIp, "1234567890123456");
  dlg.OnOK();
  EXPECT_TRUE(probe_.FirmwareStarted()) << "the firmware starts before the check";
  EXPECT_FALSE(view_.closedAccepted.has_value());
  EXPECT_EQ(view_.boxes.size(), 1u);

  view_.Type(Control::kConfigFile, "not.taken");
  // Cancel closes without an exchange, so the typed "not.taken" is dropped and configFile keeps
  // the value it was opened with.
  dlg.OnCancel();
  ASSERT_TRUE(view_.closedAccepted.has_value());
  EXPECT_FALSE(*view_.closedAccepted);
  EXPECT_EQ(dlg.Settings().configFile, "");
}

// Every request throws. The exception reaches the runner's failed callback and is kept in
// Failure(); the dialog closes unaccepted, with the busy cursor cleared and no command left
// running.
TEST_F(DialogCoreTest, AnExceptionInACommandsWorkEndsTheDialogWithIt) {
  dialog::SetupDialog& dlg = Connected();
  probe_.beforeRequest = [](char) { throw std::runtime_error("broken"); };
  dlg.OnCurrent();
  ASSERT_TRUE(dlg.Failure());
  EXPECT_THROW(std::rethrow_exception(dlg.Failure()), std::runtime_error);
  ASSERT_TRUE(view_.closedAccepted.has_value());
  EXPECT_FALSE(*view_.closedAccepted);
  EXPECT_FALSE(view_.busy);
  EXPECT_FALSE(dlg.CommandRunning());
}

}  // namespace
}  // namespace tarnlink::testing
