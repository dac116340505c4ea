// Start-up and leaving: the settings loaded into the dialog, OK (button or Enter) storing them,
// Cancel (button, Escape or close box) storing nothing, and the firmware started either way.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/setup_app.h"
#include "link/link.h"
#include "tests/app/app_fixture.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink {
namespace {

using testing::DialogTest;
using testing::SimOnLoopback;

// Looks up a named child and returns it, null included; EXPECT_NE rather than ASSERT_NE is used
// because gtest's ASSERT macros can only return from a function that returns void, so a missing
// name is reported and the test goes on.
template <class T>
T* Child(QWidget* dialog, const char* name) {
  T* child = dialog->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Unlike the fixture's Open, this drives the real start-up through RunSetupDialog, so the dialog
// is modal and what it returns and stores on leaving can be checked.
class LeaveTest : public DialogTest {
 protected:
  // Runs the application's start-up with the dialog driven by the operator's actions.
  int Run(std::function<void(CSetupDlg&)> operatorActions) {
    // Stays false if the queued lambda never ran or its assert left early, so EXPECT_TRUE(ran)
    // after the start-up catches a test that checked nothing.
    bool ran = false;
    // A zero-delay timer runs only once an event loop turns, here the dialog's modal loop inside
    // RunSetupDialog, which is why activeModalWidget is expected to be the dialog.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<CSetupDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      ran = true;
      QApplication::processEvents();  // shown, painted and active, as the operator meets it
      // Made before the operator's actions so it also records the texts painted after OK or
      // Cancel, such as the firmware start message checked after Run returns.
      status_ = std::make_unique<testing::PaintedTexts>(Child<QLabel>(dialog, "statusText"));
      operatorActions(*dialog);
      testing::AwaitCommand(*dialog);  // Enter, Escape or the close box started the leaving
      // Without done() a dialog that failed to close would keep RunSetupDialog's loop running and
      // hang the test; Rejected ends it.
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog did not end";
        dialog->done(QDialog::Rejected);
      }
    });
    const int result = RunSetupDialog(context_, portRoots_, boxes_, kTestFallback);
    EXPECT_TRUE(ran);
    return result;
  }

  // Outlives the lambda so test bodies can inspect the painted status texts after Run returns.
  std::unique_ptr<testing::PaintedTexts> status_;
};

// With no stored settings the defaults show, and NETWORK leaves the Speed list disabled; the
// subnet edit is dropped by Cancel, so no settings file is written.
TEST_F(LeaveTest, FirstRunShowsTheDefaultsAndCancelStoresNothing) {
  const int result = Run([](CSetupDlg& dlg) {
    EXPECT_EQ(Child<QComboBox>(&dlg, "portList")->currentText(), "NETWORK");
    EXPECT_EQ(Child<QComboBox>(&dlg, "speedList")->currentText(), "9600");
    EXPECT_FALSE(Child<QComboBox>(&dlg, "speedList")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(&dlg, "tarnIpEdit")->text(), kFallbackLoaderAddress);
    EXPECT_EQ(Child<QLineEdit>(&dlg, "hostIpEdit")->text(), "111.111.111.111");
    EXPECT_EQ(Child<QLineEdit>(&dlg, "configFileEdit")->text(), "");
    Child<QLineEdit>(&dlg, "subnetEdit")->setText("255.0.0.0");
    testing::ClickAndAwait(Child<QPushButton>(&dlg, "cancelButton"));
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_TRUE(status_->Contains("Starting firmware please wait...."));
  EXPECT_TRUE(boxes_.shown.empty()) << "the start request fails without a word";
  EXPECT_FALSE(QFile::exists(settings_.File()));
}

TEST_F(LeaveTest, EnterInAnEditRunsOkAndTheNextStartShowsTheValues) {
  const std::string longName = "configurations/probe-in-lab-3.cfg";
  const int result = Run([&](CSetupDlg& dlg) {
    // Index 5 reads back as "COM5" and speed index 4 as "115200" on the next start, as checked
    // below.
    Child<QComboBox>(&dlg, "portList")->setCurrentIndex(5);
    Child<QComboBox>(&dlg, "speedList")->setCurrentIndex(4);
    QLineEdit* address = Child<QLineEdit>(&dlg, "tarnIpEdit");
    address->setFocus();
    address->selectAll();
    QTest::keyClicks(address, "127.0.0.44");
    Child<QLineEdit>(&dlg, "configFileEdit")->setText(QString::fromStdString(longName));
    QTest::keyClick(address, Qt::Key_Return);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(settings_.Get("ComPort").toInt(), 5);
  EXPECT_EQ(settings_.Get("Baudrate").toInt(), 4);
  EXPECT_EQ(settings_.Get("TarnIP").toString(), "127.0.0.44");
  EXPECT_EQ(settings_.Get("Subnet").toString(), "255.255.255.0");
  EXPECT_EQ(settings_.Get("ConfigFile").toString().toStdString(), longName);

  // Changed and left with Escape: the next start still shows what OK stored.
  Run([](CSetupDlg& dlg) {
    EXPECT_EQ(Child<QComboBox>(&dlg, "portList")->currentText(), "COM5");
    EXPECT_EQ(Child<QComboBox>(&dlg, "speedList")->currentText(), "115200");
    EXPECT_TRUE(Child<QComboBox>(&dlg, "speedList")->isEnabled());
    Child<QLineEdit>(&dlg, "tarnIpEdit")->setText("127.0.0.45");
    QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  Run([&](CSetupDlg& dlg) {
    EXPECT_EQ(Child<QLineEdit>(&dlg, "tarnIpEdit")->text(), "127.0.0.44");
    EXPECT_EQ(Child<QLineEdit>(&dlg, "configFileEdit")->text().toStdString(), longName);
    dlg.close();  // the close box
  });
  EXPECT_EQ(settings_.Get("TarnIP").toString(), "127.0.0.44");
}

// Focus starts on Connect, so Return activates Connect rather than OK; its failure is the single
// message box counted at the end.
TEST_F(LeaveTest, EnterOnAnotherButtonRunsThatButton) {
  const int result = Run([](CSetupDlg& dlg) {
    QPushButton* connect = Child<QPushButton>(&dlg, "connectButton");
    EXPECT_EQ(QApplication::focusWidget(), connect);
    QTest::keyClick(connect, Qt::Key_Return);  // Connect, not OK: no probe at the fallback address
    testing::AwaitCommand(dlg);
    EXPECT_TRUE(dlg.isVisible());
    testing::ClickAndAwait(Child<QPushButton>(&dlg, "okButton"));
  });
  EXPECT_EQ(result, QDialog::Accepted);
  ASSERT_EQ(boxes_.shown.size(), 1u);
}

// Stored indices 7 and 25 lie past the lists, so the combos show -1 and OK stores -1 over the old
// values.
TEST_F(LeaveTest, IndicesOutsideTheListsAreStoredAsNoSelection) {
  settings_.Put("Baudrate", 7);
  settings_.Put("ComPort", 25);
  const int result = Run([](CSetupDlg& dlg) {
    EXPECT_EQ(Child<QComboBox>(&dlg, "portList")->currentIndex(), -1);
    EXPECT_EQ(Child<QComboBox>(&dlg, "speedList")->currentIndex(), -1);
    testing::ClickAndAwait(Child<QPushButton>(&dlg, "okButton"));
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(settings_.Get("Baudrate").toInt(), -1);
  EXPECT_EQ(settings_.Get("ComPort").toInt(), -1);
}

// "111.111.111.1111" is 16 characters; OK first starts the firmware and closes the channel, then
// refuses the address and keeps the dialog open until a valid one is entered.
TEST_F(LeaveTest, OkWithALongStoredAddressStaysOpenWithTheChannelClosed) {
  SimOnLoopback sim;
  settings_.Put("TarnIP", QString::fromStdString(sim.address()));
  settings_.Put("HostIP", "111.111.111.1111");
  const int result = Run([&](CSetupDlg& dlg) {
    // Connect refuses the long text too, so open the channel as an earlier run would have left it.
    ASSERT_EQ(probe_.link_.Open("NETWORK " + sim.address()), 0);
    testing::ClickAndAwait(Child<QPushButton>(&dlg, "okButton"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(probe_.link_.IsOpen());
    EXPECT_TRUE(sim->FirmwareStarted()) << "the firmware is started before the check";
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Please enter no more than 15 characters.");
    Child<QLineEdit>(&dlg, "hostIpEdit")->setText("127.0.0.100");
    testing::ClickAndAwait(Child<QPushButton>(&dlg, "okButton"));
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(settings_.Get("HostIP").toString(), "127.0.0.100");
}

// Uses the fixture's non-modal Open, so the result is read from dlg after OK instead of from a
// start-up run.
TEST_F(DialogTest, OkStartsTheFirmwareOfAConnectedProbe) {
  SimOnLoopback sim;
  CSetupDlg& dlg = Open(Network(sim.address()));
  Click("connectButton");
  ASSERT_TRUE(probe_.link_.IsOpen());
  // Clears Connect's texts so only what OK painted is compared below.
  painted_->Clear();
  Click("okButton");
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(sim->FirmwareStarted());
  EXPECT_FALSE(probe_.link_.IsOpen());
  EXPECT_EQ(painted_->texts, std::vector<std::string>{"Starting firmware please wait...."});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tarnlink
