// The dialog without a probe: opening, the data exchange both ways, the lists, the keys, the
// About entry.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <optional>

#include "link/link.h"
#include "ops/port_list.h"
#include "tests/app/app_fixture.h"
#include "tests/support/fake_device_tree.h"

namespace tarnlink {
namespace {

using testing::DialogTest;
using testing::FakeDeviceTree;
using testing::TempDir;

TEST_F(DialogTest, OpensWithTheSettingsAndEmptyIdentity) {
  CSetupDlg& dlg = Open(SetupSettings{});
  EXPECT_EQ(dlg.windowTitle(), "TARNIX Update/Setup");
  // Twenty entries are NETWORK at index 0 followed by COM1 to COM19, so an entry's index equals
  // its COM number.
  EXPECT_EQ(Combo("portList")->count(), 20);
  EXPECT_EQ(Combo("portList")->itemText(0), "NETWORK");
  EXPECT_EQ(Combo("portList")->itemText(19), "COM19");
  QStringList speeds;
  for (int i = 0; i < Combo("speedList")->count(); ++i) speeds << Combo("speedList")->itemText(i);
  EXPECT_EQ(speeds, QStringList({"9600", "19200", "38400", "57600", "115200"}));
  EXPECT_FALSE(Combo("portList")->isEditable());

  EXPECT_EQ(Combo("portList")->currentText(), "NETWORK");
  EXPECT_EQ(Combo("speedList")->currentText(), "9600");
  // The speed list is enabled only for COM entries; NETWORK at index 0 disables it.
  EXPECT_FALSE(Combo("speedList")->isEnabled()) << "the network carries no speed";
  EXPECT_EQ(Edit("tarnIpEdit")->text(), kFallbackLoaderAddress);
  EXPECT_EQ(Edit("subnetEdit")->text(), "255.255.255.0");
  EXPECT_EQ(Edit("gatewayEdit")->text(), "255.255.255.255");
  EXPECT_EQ(Edit("hostIpEdit")->text(), "111.111.111.111");
  EXPECT_EQ(Edit("configFileEdit")->text(), "");
  // These labels start empty even though the template gives them text.
  for (const char* name : {"serialNumberText", "macAddressText", "loaderVersionText", "loadedVersionText"})
    EXPECT_EQ(Label(name)->text(), "") << name << " is empty, not the template's text";
  EXPECT_EQ(Label("newestVersionText")->text(), "unknown");
  EXPECT_EQ(Status(), "");
  // Only Connect is enabled until a probe has answered; the other four need its identity.
  EXPECT_EQ(Buttons(), "10000");
  EXPECT_EQ(dlg.focusWidget(), Button("connectButton"));
  EXPECT_FALSE(dlg.windowIcon().isNull());
}

TEST_F(DialogTest, NewestVersionIsTheHighestFileBesideTheTool) {
  WriteFirmware(98);
  WriteFirmware(102);
  Open(SetupSettings{});
  // Of the files 98 and 102 the higher is taken and shown as "1.02".
  EXPECT_EQ(Label("newestVersionText")->text(), "1.02");
  EXPECT_EQ(dialog_->Core().m_newestVersion, 102);
}

// The per-user folder's file is offered when it is newer than the one beside the tool; a per-user
// folder that does not exist leaves the search to the tool's folder, with no message.
TEST_F(DialogTest, NewestVersionCountsThePerUserFolder) {
  const struct {
    uint16_t beside;   // 0: no file
    uint16_t perUser;  // 0: no file
    bool folderGone;   // the per-user folder does not exist
    const char* shown;
  } cases[] = {
      {98, 103, false, "1.03"}, {103, 98, false, "1.03"}, {0, 7, false, "0.07"},
      {0, 0, false, "unknown"}, {98, 0, true, "0.98"},    {0, 0, true, "unknown"},
  };
  for (const auto& c : cases) {
    for (const auto& entry : std::filesystem::directory_iterator(exeDir_.path()))
      std::filesystem::remove_all(entry.path());
    for (const auto& entry : std::filesystem::directory_iterator(userDir_.path()))
      std::filesystem::remove_all(entry.path());
    if (c.beside != 0) WriteFirmware(Folder::kTool, c.beside, 1);
    if (c.perUser != 0) WriteFirmware(Folder::kPerUser, c.perUser, 1);
    // Entry 1 of the firmware directories is the per-user folder; pointing it at a path that does
    // not exist tests the missing-folder case.
    context_.firmwareDirectories[1] = c.folderGone ? userDir_ / "missing" : userDir_.path();
    Open(SetupSettings{});
    // The higher version of the two folders wins, whichever folder holds it, e.g. 98 beside the
    // tool and 103 per user shows "1.03".
    EXPECT_EQ(Label("newestVersionText")->text(), c.shown) << c.beside << " " << c.perUser;
    EXPECT_TRUE(boxes_.shown.empty());
    dialog_.reset();
  }
}

TEST_F(DialogTest, TabOrderIsTheTemplateOrder) {
  Open(SetupSettings{});
  const char* order[] = {"connectButton", "currentButton", "updateButton",   "tarnIpEdit",     "subnetEdit",
                         "gatewayEdit",   "hostIpEdit",    "configFileEdit", "transmitButton", "okButton",
                         "cancelButton",  "portList",      "speedList",      "eraseButton"};
  QWidget* widget = dialog_->findChild<QWidget*>(order[0]);
  for (size_t i = 1; i < std::size(order); ++i) {
    // The focus chain also holds widgets that take no Tab focus, such as labels; the inner loop
    // skips them so only tab stops are compared.
    widget = widget->nextInFocusChain();
    while (!(widget->focusPolicy() & Qt::TabFocus)) widget = widget->nextInFocusChain();
    EXPECT_EQ(widget->objectName().toStdString(), order[i]);
  }
}

TEST_F(DialogTest, StoredIndicesSelectTheirEntries) {
  SetupSettings settings;
  settings.portIndex = 5;
  settings.speedIndex = 4;
  Open(settings);
  // Index 5 selects COM5 and index 4 selects the fifth speed, 115200.
  EXPECT_EQ(Combo("portList")->currentText(), "COM5");
  EXPECT_EQ(Combo("speedList")->currentText(), "115200");
  EXPECT_TRUE(Combo("speedList")->isEnabled());
}

TEST_F(DialogTest, PortListShowsTheDevicesBehindTheComNamesInTheirPlaces) {
  FakeDeviceTree tree;
  // The fake tree provides one USB serial device with its descriptor strings and one UART.
  tree.AddUsbSerial("ttyUSB0", "ftdi_sio", "1-1", {"0403", "6001", "FTDI", "FT232R USB UART", "A12345"});
  tree.AddUart("ttyS0", 4);
  TempDir config;
  const auto map = config.path() / "Korvane/Tarnlink/ports";
  std::filesystem::create_directories(map);
  // The COM3 link in the per-user ports map points the entry at the USB device.
  std::filesystem::create_symlink("/dev/ttyUSB0", map / "COM3");
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  // XDG_CONFIG_HOME points at the temporary folder while Open builds the list, and is restored
  // straight after, so other tests see the old value.
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  // The port list reads the fake tree's sys and dev roots instead of the real system's.
  portRoots_ = {tree.sys(), tree.dev()};
  SetupSettings settings;
  settings.portIndex = 3;
  settings.speedIndex = 4;
  CSetupDlg& dlg = Open(settings);
  if (saved)
    setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");

  EXPECT_EQ(Combo("portList")->count(), 20);
  EXPECT_EQ(Combo("portList")->itemText(0), "NETWORK");
  EXPECT_EQ(Combo("portList")->itemText(1),
            QString::fromStdString("COM1  " + (tree.dev() / "ttyS0").string()));
  EXPECT_EQ(Combo("portList")->itemText(2), "COM2");
  // The COM3 entry shows the USB device's product and serial string; entries without a device,
  // such as COM2 and COM4, keep the bare name.
  EXPECT_EQ(Combo("portList")->currentText(), "COM3  FT232R USB UART (A12345)");
  EXPECT_EQ(Combo("portList")->itemText(4), "COM4");
  // The stored index keeps its meaning: entry 3 is COM3.
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.Core().m_portIndex, 3);
}

TEST_F(DialogTest, IndicesOutsideTheListsLeaveThemEmptyAndOpenNothing) {
  SetupSettings settings;
  settings.portIndex = 25;
  settings.speedIndex = 7;
  CSetupDlg& dlg = Open(settings);
  // An index outside a list selects nothing, leaving current index -1, e.g. port 25 in a 20-entry
  // list.
  EXPECT_EQ(Combo("portList")->currentIndex(), -1);
  EXPECT_EQ(Combo("speedList")->currentIndex(), -1);
  // The speed list stays enabled because only the NETWORK entry disables it.
  EXPECT_TRUE(Combo("speedList")->isEnabled());

  Click("connectButton");
  // The save exchange stores the -1 selection as is, and Connect then fails without opening a
  // channel.
  EXPECT_EQ(dlg.Core().m_portIndex, -1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Cannot connect to TARN loader!");
  EXPECT_FALSE(probe_.link_.IsOpen());

  // A COM port without a speed: the speed table is never read outside its five entries.
  Combo("portList")->setCurrentIndex(3);
  Click("connectButton");
  EXPECT_EQ(dlg.Core().m_portIndex, 3);
  // Speed -1 is kept, and Connect must fail without looking it up in the five-entry speed table.
  EXPECT_EQ(dlg.Core().m_speedIndex, -1);
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1].text, "Cannot connect to TARN loader!");
  EXPECT_EQ(Status(), "Connecting to TARN loader failed!");
}

TEST_F(DialogTest, PortChangeKeepsTheSpeedListRule) {
  Open(SetupSettings{});
  QComboBox* port = Combo("portList");
  port->setFocus();
  // A real key press goes through the combo box's own signals, which update the stored port index
  // at once without a save exchange.
  QTest::keyClick(port, Qt::Key_Down);  // COM1, as the operator picks it
  EXPECT_EQ(port->currentText(), "COM1");
  EXPECT_TRUE(Combo("speedList")->isEnabled());
  EXPECT_EQ(dialog_->Core().m_portIndex, 1);
  QTest::keyClick(port, Qt::Key_Up);
  EXPECT_EQ(port->currentText(), "NETWORK");
  EXPECT_FALSE(Combo("speedList")->isEnabled());
}

TEST_F(DialogTest, TypingIntoAnAddressStopsAt15Characters) {
  Open(SetupSettings{});
  for (const char* name : {"tarnIpEdit", "subnetEdit", "gatewayEdit", "hostIpEdit"}) {
    QLineEdit* edit = Edit(name);
    edit->clear();
    // Each address edit takes at most 15 characters, so the last three typed digits are dropped.
    QTest::keyClicks(edit, "123.123.123.123456");
    EXPECT_EQ(edit->text(), "123.123.123.123") << name;
  }
  // The configuration file edit has no such limit.
  QTest::keyClicks(Edit("configFileEdit"), "a/configuration/file/longer/than/15.cfg");
  EXPECT_EQ(Edit("configFileEdit")->text(), "a/configuration/file/longer/than/15.cfg");
}

// A 16-character address can only come from the stored settings; the save exchange refuses it.
TEST_F(DialogTest, LongStoredAddressStopsTheSaveExchange) {
  const char* edits[] = {"tarnIpEdit", "subnetEdit", "gatewayEdit", "hostIpEdit"};
  for (int field = 0; field < 4; ++field) {
    SCOPED_TRACE(edits[field]);
    SetupSettings settings;
    // Pointers to the four address fields let one loop overfill each field in turn.
    std::string* texts[] = {&settings.tarnIp, &settings.subnet, &settings.gateway, &settings.hostIp};
    *texts[field] = "1234567890123456";
    settings.configFile = "new.cfg";
    boxes_.shown.clear();
    CSetupDlg& dlg = Open(settings);
    // Core and settings hold different config file names, so the check below shows whether the
    // exchange reached that field.
    dlg.Core().m_configFile = "old.cfg";
    EXPECT_EQ(Edit(edits[field])->text(), "1234567890123456") << "shown as stored";

    EXPECT_FALSE(dlg.UpdateData(true));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Please enter no more than 15 characters.");
    EXPECT_EQ(boxes_.shown[0].caption, "Tarnlink");
    EXPECT_EQ(boxes_.shown[0].icon, QMessageBox::Warning);
    // The rejected field gets the focus with all its text selected.
    EXPECT_EQ(dlg.focusWidget(), Edit(edits[field]));
    EXPECT_EQ(Edit(edits[field])->selectedText(), "1234567890123456");
    EXPECT_EQ(dlg.Core().m_configFile, "old.cfg") << "fields after the failing one keep their values";
  }
}

TEST_F(DialogTest, SaveExchangeTakesEveryControl) {
  CSetupDlg& dlg = Open(SetupSettings{});
  Combo("portList")->setCurrentIndex(19);
  // Port 19 is COM19 and speed index 2 is 38400.
  Combo("speedList")->setCurrentIndex(2);
  Edit("tarnIpEdit")->setText("127.0.0.77");
  Edit("configFileEdit")->setText("x.cfg");
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.Core().m_portIndex, 19);
  EXPECT_EQ(dlg.Core().m_speedIndex, 2);
  EXPECT_EQ(dlg.Core().m_tarnIp, "127.0.0.77");
  EXPECT_EQ(dlg.Core().m_configFile, "x.cfg");
  // The newest version text is "unknown" because no firmware file is present.
  EXPECT_EQ(dlg.Core().m_newestVersionText, "unknown");
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DialogTest, AboutEntryEndsTheWindowMenuAndShowsTheProduct) {
  CSetupDlg& dlg = Open(SetupSettings{});
  const QList<QAction*> actions = dlg.SystemMenu()->actions();
  ASSERT_GE(actions.size(), 2);
  // The separator comes just before the About entry, which is last in the window menu.
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.back()->text(), "&About Tarnlink Setup...");

  QString title, product;
  bool closedByEnter = false;
  // A zero-delay timer runs inside the About box's modal loop, letting the test inspect and close
  // the box while trigger is still blocked.
  QTimer::singleShot(0, [&] {
    QWidget* about = QApplication::activeModalWidget();
    ASSERT_NE(about, nullptr);
    title = about->windowTitle();
    for (QLabel* label : about->findChildren<QLabel*>())
      if (label->text() == "Revuda-DUZ") product = label->text();
    QTest::keyClick(about, Qt::Key_Return);
    // Return must close the box; otherwise trigger would not return.
    closedByEnter = !about->isVisible();
  });
  actions.back()->trigger();
  EXPECT_EQ(title, "About Tarnlink Setup");
  EXPECT_EQ(product, "Revuda-DUZ");
  EXPECT_TRUE(closedByEnter);
}

TEST_F(DialogTest, RightClickOpensTheWindowMenuWhoseCloseIsCancel) {
  CSetupDlg& dlg = Open(SetupSettings{});
  QWidget* shownMenu = nullptr;
  // The timer closes the popup from inside its event loop so sendEvent returns.
  QTimer::singleShot(0, [&] {
    shownMenu = QApplication::activePopupWidget();
    if (shownMenu) shownMenu->close();
  });
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), dlg.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&dlg, &rightClick);
  EXPECT_EQ(shownMenu, dlg.SystemMenu());

  // The first action of the window menu is Close, which must reject the dialog as Cancel does.
  dlg.SystemMenu()->actions().front()->trigger();  // Close
  testing::AwaitCommand(dlg);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  // Closing the dialog paints the firmware start-up status before the window goes away.
  EXPECT_TRUE(painted_->Contains("Starting firmware please wait...."));
}

}  // namespace
}  // namespace tarnlink
