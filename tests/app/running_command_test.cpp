// The dialog while a command's work runs on its worker thread: the event loop keeps running, the
// controls are closed to input, the bar shows how far it is, and Escape, Cancel or the close box
// stop what can be stopped without anything being replayed afterwards.
#include <QApplication>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>

#include "firmware/image_header.h"
#include "link/channels.h"
#include "link/link.h"
#include "loader/flash_ops.h"
#include "testkit/fake_udp_socket.h"
#include "testkit/virtual_clock.h"
#include "tests/app/app_fixture.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink {
namespace {

using testing::DialogTest;
using testing::SimOnLoopback;

// Runs the event loop until done says so (or a generous minute has passed).
bool ProcessUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

class RunningCommandTest : public DialogTest {
 protected:
  // Opens the dialog on a probe whose loader takes its time over each erase ('g') and block
  // ('h'), and connects.
  CSetupDlg& ConnectedToSlowProbe(SimOnLoopback& sim) {
    CSetupDlg& dlg = Open(Network(sim.address()));
    Click("connectButton");
    EXPECT_EQ(Status(), "Connecting to TARN Loader passed!");
    painted_->Clear();
    return dlg;
  }

  static sim::ProbeConfig SlowProbe(int firmwareVersion = 101) {
    sim::ProbeConfig config;
    config.firmwareVersion = firmwareVersion;
    config.faults.commandDelayMs['g'] = 25;
    config.faults.commandDelayMs['h'] = 15;
    return config;
  }

  QProgressBar* Bar() const { return dialog_->findChild<QProgressBar*>("progressBar"); }

  // Every button, list and edit but Cancel, enabled or not.
  bool AnyInputEnabled() const {
    for (QWidget* widget : dialog_->findChildren<QWidget*>()) {
      if (widget == Button("cancelButton")) continue;
      if ((qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
           qobject_cast<QLineEdit*>(widget)) &&
          widget->isEnabled())
        return true;
    }
    return false;
  }
};

TEST_F(RunningCommandTest, TheEventLoopRunsAndInputIsClosedWhileTheEraseWorks) {
  SimOnLoopback sim(SlowProbe());
  CSetupDlg& dlg = ConnectedToSlowProbe(sim);
  boxes_.answers = {true};

  int ticks = 0;
  bool inputEverEnabled = false;
  bool cursorEverOff = false;
  int mostBar = -1;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!dlg.CommandRunning()) return;
    ++ticks;
    inputEverEnabled = inputEverEnabled || AnyInputEnabled();
    cursorEverOff = cursorEverOff || QApplication::overrideCursor() == nullptr;
    if (Bar()->isVisible()) mostBar = std::max(mostBar, Bar()->value());
  });
  timer.start(10);

  Button("eraseButton")->click();
  EXPECT_TRUE(dlg.CommandRunning()) << "the click returns while the erase works";
  EXPECT_FALSE(AnyInputEnabled());
  EXPECT_TRUE(Button("cancelButton")->isEnabled()) << "the way out of a long erase";
  ASSERT_TRUE(testing::AwaitCommand(dlg));
  timer.stop();

  EXPECT_GT(ticks, 0) << "the dialog's timers ran during the erase";
  EXPECT_FALSE(inputEverEnabled);
  EXPECT_FALSE(cursorEverOff);
  EXPECT_GT(mostBar, 0) << "the bar followed the sectors";
  EXPECT_FALSE(Bar()->isVisible()) << "the bar goes with the command";
  EXPECT_EQ(painted_->texts.front(), "Erasing Flash ...");
  EXPECT_TRUE(painted_->Contains("Erasing Flash ... ( 50% )"));
  EXPECT_TRUE(painted_->Contains("Checking for illegal data in boot/loader sectors"));
  EXPECT_EQ(Status().left(22), "Erasing Flash passed! ");
  EXPECT_EQ(Buttons(), "11111") << "the states the erase leaves, Update enabled";
  EXPECT_TRUE(Edit("tarnIpEdit")->isEnabled());
  EXPECT_TRUE(Combo("portList")->isEnabled());
  EXPECT_FALSE(Combo("speedList")->isEnabled()) << "NETWORK keeps its Speed list disabled";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Clicks on closed buttons, Enter and a second Erase during the erase are dropped, not kept for
// later: exactly one erase runs, the dialog stays open and the firmware is not started.
TEST_F(RunningCommandTest, InputDuringACommandIsNotReplayedAfterIt) {
  SimOnLoopback sim(SlowProbe());
  CSetupDlg& dlg = ConnectedToSlowProbe(sim);
  boxes_.answers = {true};

  Button("eraseButton")->click();
  ASSERT_TRUE(ProcessUntil([&] { return sim->GetCounters().requests['g'] >= 3; }));
  QTest::mouseClick(Button("eraseButton"), Qt::LeftButton);
  QTest::mouseClick(Button("updateButton"), Qt::LeftButton);
  QTest::mouseClick(Button("okButton"), Qt::LeftButton);
  QTest::keyClick(&dlg, Qt::Key_Return);
  Button("connectButton")->click();
  ASSERT_TRUE(testing::AwaitCommand(dlg));
  QApplication::processEvents();

  EXPECT_FALSE(dlg.CommandRunning());
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_FALSE(sim->FirmwareStarted());
  EXPECT_EQ(sim->GetCounters().requests['g'], 68u) << "one whole-flash erase";
  EXPECT_EQ(sim->GetCounters().requests['h'], 0u);
  EXPECT_EQ(boxes_.shown.size(), 1u) << "only the erase question";
  EXPECT_TRUE(probe_.link_.IsOpen());
  EXPECT_EQ(Status().left(22), "Erasing Flash passed! ");

  // Escape during a short command is dropped as well: Current just finishes.
  sim::Faults slowIdentify;
  slowIdentify.commandDelayMs['d'] = 300;
  sim->SetFaults(slowIdentify);
  Button("currentButton")->click();
  QTest::keyClick(&dlg, Qt::Key_Escape);
  dlg.close();
  ASSERT_TRUE(testing::AwaitCommand(dlg));
  QApplication::processEvents();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(boxes_.shown.size(), 1u) << "no question for a short command";
  EXPECT_EQ(Status(), "Reading current versions passed!");
  EXPECT_FALSE(sim->FirmwareStarted());
}

// Escape, Cancel and the close box during Connect stop the attempts: the one that runs ends before
// its next sync frame and is the last, the channel is closed, no box is shown and the dialog stays
// open.
TEST_F(RunningCommandTest, EscapeCancelOrTheCloseBoxStopConnectInsideTheRunningAttempt) {
  const struct {
    const char* how;
    std::function<void(CSetupDlg&)> stop;
  } ways[] = {
      {"Cancel",
       [](CSetupDlg& dlg) {
         QTest::mouseClick(dlg.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
       }},
      {"Escape", [](CSetupDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }},
      {"close box", [](CSetupDlg& dlg) { dlg.close(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    testing::VirtualClock clock;
    testing::FakeUdpSocket socket(probe_.media_, &clock);
    std::atomic<bool> inSecondAttempt{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    socket.SetResponder([&](const testing::Bytes&) {
      // Holds the worker inside attempt 2 until the operator has acted.
      if (socket.creates == 2 && !inSecondAttempt.exchange(true)) released.wait();
      return std::vector<testing::Bytes>{};
    });
    boxes_.shown.clear();
    CSetupDlg& dlg = Open(Network("127.0.0.9"));

    Button("connectButton")->click();
    ASSERT_TRUE(ProcessUntil([&] { return inSecondAttempt.load() && Bar()->format() == "attempt 2 of 10"; }));
    EXPECT_TRUE(Bar()->isVisible());
    way.stop(dlg);
    release.set_value();
    ASSERT_TRUE(testing::AwaitCommand(dlg));
    QApplication::processEvents();

    EXPECT_EQ(socket.creates, 2) << "no attempt after the stop";
    EXPECT_EQ(socket.sent.size(), 6u + 1u) << "attempt 2 ends after the sync frame it was sending";
    EXPECT_FALSE(socket.SocketOpen()) << "the channel is closed";
    EXPECT_FALSE(probe_.link_.IsOpen());
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Status(), "Connecting to TARN loader stopped!");
    EXPECT_TRUE(dlg.isVisible()) << "the stop does not leave the dialog";
    EXPECT_EQ(Buttons(), "10000");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    dialog_.reset();
  }
}

// Cancel during Update asks first. Yes stops between two blocks: the image is not marked, the
// channel is closed, the dialog stays open and says so. No lets the update run to its end.
TEST_F(RunningCommandTest, StoppingAnUpdateAsksFirst) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "Yes" : "No");
    WriteFirmware(102);
    SimOnLoopback sim(SlowProbe(-1));  // versions from the image in flash: none yet
    CSetupDlg& dlg = ConnectedToSlowProbe(sim);
    boxes_.shown.clear();
    boxes_.answers = {stop};

    Button("updateButton")->click();
    ASSERT_TRUE(ProcessUntil([&] { return sim->GetCounters().requests['h'] >= 3; }));
    QTest::mouseClick(Button("cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(testing::AwaitCommand(dlg));
    QApplication::processEvents();

    ASSERT_GE(boxes_.shown.size(), 1u);
    EXPECT_TRUE(boxes_.shown[0].question);
    EXPECT_EQ(boxes_.shown[0].text, "Stop now? The probe will hold no firmware until the next update.");
    EXPECT_EQ(boxes_.shown[0].caption, "Tarnlink");
    EXPECT_EQ(boxes_.shown[0].defaultButton, QMessageBox::No) << "Enter by habit must not stop it";
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(sim->FirmwareStarted());
    const std::vector<uint8_t> marker(kImageMarker.begin(), kImageMarker.end());
    if (stop) {
      EXPECT_EQ(boxes_.shown.size(), 1u) << "no failure box for a stop the operator asked for";
      EXPECT_EQ(Status(), "Updating firmware stopped!");
      EXPECT_NE(sim->ReadFlash(kFirmwareAddress, 4), marker) << "no image marker";
      EXPECT_LT(sim->GetCounters().requests['h'], 64u) << "stopped before the last block";
      EXPECT_EQ(sim->GetCounters().requests['e'], 0u) << "no header read after the stop";
      EXPECT_FALSE(probe_.link_.IsOpen());
      EXPECT_EQ(Label("loadedVersionText")->text(), "unknown");
      EXPECT_EQ(dlg.Core().m_loadedVersion, 0);
      EXPECT_EQ(Buttons(), "11111") << "a stopped command changes no button";
      // The probe can be connected and updated again.
      Click("connectButton");
      EXPECT_EQ(Status(), "Connecting to TARN Loader passed!");
      EXPECT_EQ(Label("loadedVersionText")->text(), "unknown") << "the probe holds no firmware";
    } else {
      EXPECT_EQ(Status(), "Updating firmware passed!");
      EXPECT_EQ(sim->ReadFlash(kFirmwareAddress, 4), marker);
      EXPECT_EQ(dlg.Core().m_loadedVersion, 102);
      EXPECT_TRUE(probe_.link_.IsOpen());
    }
    dialog_.reset();
    probe_.link_.Close();
  }
}

// Cancel during Erase: Yes stops between two sectors, the check never runs, the dialog stays.
TEST_F(RunningCommandTest, StoppingAnEraseBetweenSectors) {
  SimOnLoopback sim(SlowProbe());
  CSetupDlg& dlg = ConnectedToSlowProbe(sim);
  boxes_.answers = {true, true};

  const std::string buttonsBefore = Buttons();
  Button("eraseButton")->click();
  ASSERT_TRUE(ProcessUntil([&] { return sim->GetCounters().requests['g'] >= 3; }));
  QTest::keyClick(&dlg, Qt::Key_Escape);
  ASSERT_TRUE(testing::AwaitCommand(dlg));

  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1].text, "Stop now? The probe will hold no firmware until the next update.");
  EXPECT_EQ(Status(), "Erasing Flash stopped!");
  EXPECT_LT(sim->GetCounters().requests['g'], 68u);
  EXPECT_EQ(sim->GetCounters().requests['e'], 0u) << "no check of the boot and loader sectors";
  EXPECT_FALSE(probe_.link_.IsOpen());
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(Label("loadedVersionText")->text(), "unknown");
  EXPECT_EQ(Buttons(), buttonsBefore) << "a stopped erase changes no button";
}

// Sees the end of a command's work reach the dialog's thread (the worker's queued call), before
// the dialog handles it.
class WorkEndSpy final : public QObject {
 public:
  WorkEndSpy() { QApplication::instance()->installEventFilter(this); }
  ~WorkEndSpy() override { QApplication::instance()->removeEventFilter(this); }
  bool arrived = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall && qobject_cast<CommandWorker*>(watched) != nullptr) arrived = true;
    return false;
  }
};

// An erase that ends while the stop question is open is presented only once the question is
// answered, and then as it ended: the Yes finds nothing left to stop.
TEST_F(RunningCommandTest, ACommandThatEndsWhileTheStopQuestionIsOpenIsPresentedAfterTheAnswer) {
  SimOnLoopback sim(SlowProbe());
  CSetupDlg& dlg = ConnectedToSlowProbe(sim);
  boxes_.answers = {true, true};
  WorkEndSpy workEnd;
  bool runningWhileAsked = false;
  bool inputClosedWhileAsked = false;
  boxes_.whileAsking = [&] {
    if (boxes_.shown.size() < 2) return;  // the erase question itself
    ASSERT_TRUE(ProcessUntil([&] { return workEnd.arrived; }));
    QApplication::processEvents();
    runningWhileAsked = dlg.CommandRunning();
    inputClosedWhileAsked = !Button("connectButton")->isEnabled();
  };
  QSignalSpy finished(&dlg, &CSetupDlg::commandFinished);

  Button("eraseButton")->click();
  ASSERT_TRUE(ProcessUntil([&] { return sim->GetCounters().requests['g'] >= 3; }));
  QTest::keyClick(&dlg, Qt::Key_Escape);
  ASSERT_TRUE(testing::AwaitCommand(dlg));

  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_TRUE(runningWhileAsked) << "the result waited for the answer";
  EXPECT_TRUE(inputClosedWhileAsked);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_GT(sim->GetCounters().requests['e'], 0u) << "the erase ran to its check";
  EXPECT_EQ(Status().toStdString().rfind("Erasing Flash passed! (CRC=", 0), 0u) << Status().toStdString();
  EXPECT_TRUE(Button("connectButton")->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Taking the dialog down while an erase runs asks the work to stop before waiting for it: the
// erase ends between two sectors instead of running to its end.
TEST_F(RunningCommandTest, DestroyingTheDialogStopsTheRunningCommandFirst) {
  SimOnLoopback sim(SlowProbe());
  ConnectedToSlowProbe(sim);
  boxes_.answers = {true};
  Button("eraseButton")->click();
  ASSERT_TRUE(ProcessUntil([&] { return sim->GetCounters().requests['g'] >= 3; }));
  painted_.reset();
  dialog_.reset();
  EXPECT_LT(sim->GetCounters().requests['g'], 68u) << "stopped between two sectors";
  EXPECT_EQ(sim->GetCounters().requests['e'], 0u) << "no check after the stop";
}

// Centred on the area it is given, wherever the window was before.
TEST_F(DialogTest, TheDialogCentresOnAGivenScreenArea) {
  CSetupDlg& dlg = Open(SetupSettings{});
  for (const QRect area : {QRect(0, 0, 1920, 1080), QRect(1000, 700, 1024, 768), QRect(-800, 40, 800, 600)}) {
    dlg.move(7, 9);
    dlg.CentreOn(area);
    const QPoint offset = dlg.frameGeometry().center() - area.center();
    EXPECT_LE(offset.manhattanLength(), 1)
        << area.x() << "," << area.y() << ": off by " << offset.x() << "," << offset.y();
  }
}

// A window placed elsewhere before it opens still opens centred on its screen.
TEST_F(DialogTest, TheDialogOpensCentredEvenWhenPlacedElsewhere) {
  dialog_ = std::make_unique<CSetupDlg>(context_, portRoots_, boxes_, QString::fromStdString(kTestFallback));
  dialog_->move(3, 5);
  dialog_->show();
  QApplication::processEvents();
  const QPoint offset = dialog_->frameGeometry().center() - dialog_->screen()->availableGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
}

TEST_F(DialogTest, TheDialogOpensCentredOnTheScreen) {
  CSetupDlg& dlg = Open(SetupSettings{});
  const QPoint screenCentre = dlg.screen()->availableGeometry().center();
  const QPoint centre = dlg.frameGeometry().center();
  EXPECT_LE((centre - screenCentre).manhattanLength(), 4)
      << centre.x() << "," << centre.y() << " vs " << screenCentre.x() << "," << screenCentre.y();
}

}  // namespace
}  // namespace tarnlink
