// Erase, Update and Transmit, and the operator's stop while they run.
#include <cstdio>
#include <string>
#include <vector>

#include "loader/flash_ops.h"
#include "loader/setup_record.h"
#include "tests/dialog/dialog_fixture.h"

namespace tarnlink::testing {
namespace {

// rfind starting at position 0 can match only at the very start.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The number in a status text's "( N% )", or -1 when it has none.
int PercentIn(const std::string& text) {
  const size_t open = text.find("( ");
  unsigned percent = 0;
  // sscanf reads from the first "( ", so "Erasing Flash ... ( 42% )" gives 42. "(CRC=" has no
  // space after the bracket, so a CRC text gives -1.
  if (open == std::string::npos || std::sscanf(text.c_str() + open, "( %u%% )", &percent) != 1) return -1;
  return static_cast<int>(percent);
}

TEST_F(DialogCoreTest, EraseAnsweredNoDoesNothingAtAll) {
  dialog::SetupDialog& dlg = Connected();
  // The single No answers the erase question, so nothing further is asked or sent.
  view_.answers = {false};
  dlg.OnErase();
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].text, "Erase/Check Flash?");
  EXPECT_EQ(view_.boxes[0].icon, BoxIcon::kWarning);
  EXPECT_EQ(view_.boxes[0].defaultAnswer, DefaultAnswer::kYes) << "the erase question keeps Yes";
  EXPECT_TRUE(view_.statusTexts.empty());
  EXPECT_EQ(probe_.Requests('g'), 0u) << "nothing erased";
}

TEST_F(DialogCoreTest, EraseClosesTheInputWhileItWorksAndEndsWithTheCrc) {
  WriteFirmware(101);
  dialog::SetupDialog& dlg = Connected();
  dlg.OnUpdate();
  ASSERT_EQ(view_.Text(Control::kLoadedVersion), "1.01");
  view_.statusTexts.clear();
  view_.answers = {true};
  std::string inputDuringWork;
  view_.onStatus = [&](const std::string& text) {
    if (text != "Erasing Flash ...") return;
    // The five controls give the first five characters and the busy cursor gives the sixth, so
    // "00001B" means only Cancel is enabled, under a busy cursor.
    for (const Control control :
         {Control::kConnect, Control::kOk, Control::kTarnIp, Control::kPortList, Control::kCancel})
      inputDuringWork += view_.IsEnabled(control) ? '1' : '0';
    inputDuringWork += view_.busy ? 'B' : '-';
  };
  dlg.OnErase();
  EXPECT_EQ(inputDuringWork, "00001B") << "only Cancel stays, to stop the erase";
  EXPECT_EQ(view_.statusTexts.front(), "Erasing Flash ...");
  EXPECT_TRUE(StartsWith(view_.Text(Control::kStatus), "Erasing Flash passed! (CRC="))
      << view_.Text(Control::kStatus);
  // After an erase the probe holds no firmware, so the loaded version reads "unknown" even though
  // 1.01 was loaded before.
  EXPECT_EQ(view_.Text(Control::kLoadedVersion), "unknown");
  EXPECT_EQ(view_.Buttons(), "11111") << "Update is enabled whatever the versions";
  EXPECT_TRUE(view_.IsEnabled(Control::kOk));
  EXPECT_FALSE(view_.busy);
}

TEST_F(DialogCoreTest, AFailedEraseSaysWhichWayAndForgetsTheFirmware) {
  dialog::SetupDialog& dlg = Connected();
  sim::Faults faults;
  faults.eraseFailAt = {0x100000};
  probe_.SetFaults(faults);
  view_.answers = {true};
  dlg.OnErase();
  EXPECT_EQ(view_.Text(Control::kStatus), "Erasing Flash failed!");
  EXPECT_TRUE(view_.boxes.size() == 1u) << "a failed erase shows no box";
  EXPECT_EQ(dlg.m_loadedVersion, 0);
  EXPECT_EQ(view_.Text(Control::kLoadedVersion), "unknown");
}

// The bar and the status text show one percentage: the bar counts to 100 and stands where the
// text says, and a phase that starts counting starts the bar from nothing.
TEST_F(DialogCoreTest, UpdateProgramsTheNewestFileWithOnePercentageForBarAndText) {
  // A 200 KB file yields enough percentage steps for the final check of more than 50 counted
  // texts.
  WriteFirmware(102, 200 * 1024);
  dialog::SetupDialog& dlg = Connected();
  dlg.OnUpdate();

  EXPECT_EQ(view_.Text(Control::kStatus), "Updating firmware passed!");
  EXPECT_EQ(view_.Text(Control::kLoadedVersion), "1.02");
  EXPECT_EQ(probe_.LoadedFirmwareVersion(), 102);
  EXPECT_FALSE(view_.IsEnabled(Control::kUpdate));
  EXPECT_TRUE(view_.boxes.empty());
  size_t counted = 0;
  for (const RecordingView::Bar& bar : view_.seen) {
    // Bars with a maximum of 0 carry no percentage and are left out of every check below.
    if (bar.maximum == 0) continue;  // work without a count
    EXPECT_EQ(bar.maximum, 100) << bar.status;
    const int percent = PercentIn(bar.status);
    if (percent >= 0) {
      EXPECT_EQ(bar.value, percent) << bar.status;
      ++counted;
    }
    // These texts start a phase before any count, so the bar must start again from 0.
    if (bar.status == "Programming Firmware ..." || bar.status == "Erasing Firmware ...") {
      EXPECT_EQ(bar.value, 0) << bar.status;
    }
  }
  EXPECT_GT(counted, 50u) << "the bar moved with the text";
}

TEST_F(DialogCoreTest, AFailedProgrammingShowsItsBoxUnderTheBusyCursor) {
  WriteFirmware(102);
  dialog::SetupDialog& dlg = Connected();
  sim::Faults faults;
  faults.programFailAt = {0x100400};
  probe_.SetFaults(faults);
  dlg.OnUpdate();
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].text, "Firmware update failed!");
  EXPECT_TRUE(view_.boxes[0].busy) << "the box is still part of the update";
  EXPECT_EQ(view_.Text(Control::kStatus), "Updating firmware failed!");
  EXPECT_EQ(view_.Text(Control::kLoadedVersion), "unknown");
  EXPECT_FALSE(view_.busy);
}

// Erase and Update ask before they stop, with No as the answer Enter gives: Yes stops between two
// sectors or blocks, No lets the command run to its end.
TEST_F(DialogCoreTest, StoppingEraseOrUpdateAsksWithNoAsTheDefault) {
  struct Case {
    const char* name;
    bool update;
    bool stop;
    const char* endsWith;
  };
  const Case cases[] = {
      {"erase, No", false, false, "Erasing Flash passed! (CRC="},
      {"erase, Yes", false, true, "Erasing Flash stopped!"},
      {"update, No", true, false, "Updating firmware passed!"},
      {"update, Yes", true, true, "Updating firmware stopped!"},
  };
  WriteFirmware(102);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.boxes.clear();
    view_.onStatus = nullptr;
    dialog::SetupDialog& dlg = Connected();
    // An erase first asks whether to erase, so its first Yes confirms that and the second answer
    // goes to the stop question. Update asks nothing before it starts.
    view_.answers = c.update ? std::deque<bool>{c.stop} : std::deque<bool>{true, c.stop};
    bool asked = false;
    bool busyAfterNo = false;
    view_.onStatus = [&](const std::string& text) {
      // Fires on every status text. Texts without a percentage give -1, so the stop is requested
      // once, at the first text showing 10% or more.
      if (asked || PercentIn(text) < 10) return;
      asked = true;
      dlg.OnCancel();
      // Taken right after a No, this shows the busy cursor came back for the command that goes on
      // running.
      busyAfterNo = view_.busy;
    };
    dlg.m_loadedVersion = 0;  // the probe may hold the file from the case before: program it again
    if (c.update)
      dlg.OnUpdate();
    else
      dlg.OnErase();

    ASSERT_FALSE(view_.boxes.empty());
    const RecordingView::Box& question = view_.boxes.back();
    EXPECT_TRUE(question.question);
    EXPECT_EQ(question.text, "Stop now? The probe will hold no firmware until the next update.");
    EXPECT_EQ(question.caption, "Tarnlink");
    EXPECT_EQ(question.icon, BoxIcon::kQuestion);
    EXPECT_EQ(question.defaultAnswer, DefaultAnswer::kNo);
    EXPECT_FALSE(question.busy) << "the question itself is not busy";
    if (!c.stop) {
      EXPECT_TRUE(busyAfterNo);
    }
    EXPECT_TRUE(StartsWith(view_.Text(Control::kStatus), c.endsWith)) << view_.Text(Control::kStatus);
    EXPECT_FALSE(view_.busy);
    // A stop or a normal end never closes the dialog.
    EXPECT_FALSE(view_.closedAccepted.has_value());
    // A reconnect for the next case: a stop closes the channel.
  }
}

// An erase that ends while the stop question is open is presented only once the question is
// answered, and then as it ended: the Yes finds nothing left to stop.
TEST_F(DialogCoreTest, ACommandThatEndsWhileTheStopQuestionIsOpenIsPresentedAfterTheAnswer) {
  dialog::SetupDialog& dlg = Connected();
  // One Yes confirms the erase and the other answers the stop question.
  view_.answers = {true, true};
  // hold keeps the erase from reporting its end until Finish is called, so the test controls when
  // it ends.
  runner_.hold = true;
  dlg.OnErase();
  ASSERT_TRUE(runner_.Holding());
  bool runningWhileAsked = false;
  bool inputClosedWhileAsked = false;
  view_.whileAsking = [&] {
    if (view_.boxes.size() < 2) return;  // the erase question itself
    // The command ends while the stop question is still open. The dialog must still count it as
    // running until the answer.
    runner_.Finish();
    runningWhileAsked = dlg.CommandRunning();
    inputClosedWhileAsked = !view_.IsEnabled(Control::kConnect);
  };
  dlg.OnCancel();

  EXPECT_TRUE(runningWhileAsked) << "the result waited for the answer";
  EXPECT_TRUE(inputClosedWhileAsked);
  EXPECT_FALSE(dlg.CommandRunning());
  EXPECT_TRUE(StartsWith(view_.Text(Control::kStatus), "Erasing Flash passed! (CRC="))
      << view_.Text(Control::kStatus);
  EXPECT_TRUE(view_.IsEnabled(Control::kConnect));
  EXPECT_FALSE(view_.busy);
}

TEST_F(DialogCoreTest, OkWhileACommandRunsIsDroppedAndClicksCannotStartASecondCommand) {
  dialog::SetupDialog& dlg = Connected();
  runner_.hold = true;
  dlg.OnCurrent();
  // OK, Transmit and Cancel come while Current is held. None of them may close the dialog or start
  // a command, as the checks after Finish show.
  dlg.OnOK();
  dlg.OnTransmit();
  dlg.OnCancel();  // Current cannot be stopped
  runner_.Finish();
  EXPECT_FALSE(runner_.Holding());
  EXPECT_FALSE(view_.closedAccepted.has_value());
  EXPECT_EQ(probe_.Requests('q'), 0u);
  EXPECT_EQ(view_.Text(Control::kStatus), "Reading current versions passed!");
  EXPECT_TRUE(view_.boxes.empty());
}

TEST_F(DialogCoreTest, TransmitWritesTheSetupRecordOrSaysItFailed) {
  SetupSettings settings = Network();
  settings.subnet = "255.255.0.0";
  settings.gateway = "127.0.0.254";
  settings.hostIp = "127.0.0.253";
  settings.configFile = "";
  dialog::SetupDialog& dlg = Connected(settings);
  dlg.OnTransmit();
  EXPECT_EQ(view_.statusTexts,
            (std::vector<std::string>{"Writing setup data ....", "Writing setup data passed"}));
  const SetupRecord expected =
      BuildSetupRecord("12345678", kProbeAddress, "255.255.0.0", "127.0.0.254", "127.0.0.253", "");
  EXPECT_TRUE(probe_.ReadFlash(kSetupRecordAddress, kSetupRecordBytes) ==
              std::vector<uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(view_.Buttons(), "11110");

  // With the probe silent the write fails. The status text is set before the box appears, as the
  // box's recorded status shows.
  probe_.SetSilent(true);
  dlg.OnTransmit();
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].caption, "Error");
  EXPECT_EQ(view_.boxes[0].text, "Transfer failed!");
  EXPECT_EQ(view_.boxes[0].icon, BoxIcon::kWarning);
  EXPECT_EQ(view_.boxes[0].status, "Writing setup data failed!") << "the status text comes first";

  probe_.SetSilent(false);
  // Keeps the count of 'h' requests so far. An unchanged count afterwards shows that the rejected
  // address was never sent.
  const uint64_t writes = probe_.Requests('h');
  // Sixteen characters is one more than the field allows, so the check fails before anything is
  // sent.
  view_.Type(Control::kTarnIp, "1234567890123456");
  dlg.OnTransmit();
  EXPECT_EQ(probe_.Requests('h'), writes) << "nothing is sent after a failed check";
  EXPECT_EQ(view_.boxes.back().text, "Please enter no more than 15 characters.");
}

}  // namespace
}  // namespace tarnlink::testing
