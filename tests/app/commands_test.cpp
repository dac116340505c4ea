// Erase, Update and Transmit against the simulated probe over UDP loopback, end to end: the
// probe's flash afterwards is what the dialog claims.
#include <QApplication>
#include <cstring>

#include "firmware/image_header.h"
#include "link/link.h"
#include "loader/flash_ops.h"
#include "loader/setup_record.h"
#include "tests/app/app_fixture.h"
#include "tests/support/sim_fixture.h"
#include "tools/mkfw.h"

namespace tarnlink {
namespace {

using testing::DialogTest;
using testing::SimOnLoopback;

// A default probe config except for the firmware version the simulated probe reports.
sim::ProbeConfig Probe(int firmwareVersion) {
  sim::ProbeConfig config;
  config.firmwareVersion = firmwareVersion;
  return config;
}

// CRC-16/ARC of the first 192 KB as the probe holds them, the per-probe bytes 32 to 39 as zeros.
uint16_t BootLoaderCrc(const sim::SimProbe& probe) {
  // The per-probe bytes 32 to 39 are zeroed after reading, so the CRC does not depend on what the
  // probe holds there.
  std::vector<uint8_t> bytes = probe.ReadFlash(0, kCheckedBytes);
  std::memset(bytes.data() + 32, 0, 8);
  uint16_t crc = 0;
  // The CRC runs over 0x8000-byte chunks, each continuing from the previous value; the first 192
  // KB make six chunks.
  for (size_t at = 0; at < bytes.size(); at += 0x8000) crc = Crc16Update(0x8000, bytes.data() + at, crc);
  return crc;
}

class CommandTest : public DialogTest {
 protected:
  // Opens the dialog on the probe and connects.
  CSetupDlg& Connected(SimOnLoopback& sim, SetupSettings settings = {}) {
    // The probe's address overrides any tarnIp in the given settings.
    settings.tarnIp = sim.address();
    CSetupDlg& dlg = Open(settings);
    Click("connectButton");
    EXPECT_EQ(Status(), "Connecting to TARN Loader passed!");
    // Clearing the painted texts after connecting leaves each test only the texts of the command
    // it clicks.
    painted_->Clear();
    return dlg;
  }
};

TEST_F(CommandTest, EraseAnsweredNoDoesNothingAtAll) {
  WriteFirmware(102);
  SimOnLoopback sim(Probe(101));
  CSetupDlg& dlg = Connected(sim);
  // The transmission count taken before the click lets the test show that answering No sends
  // nothing.
  const auto before = sim->GetCounters().transmissions;
  // The one queued answer is No, for the single confirmation question Erase asks.
  boxes_.answers = {false};

  Click("eraseButton");

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(boxes_.shown[0].question);
  EXPECT_EQ(boxes_.shown[0].text, "Erase/Check Flash?");
  EXPECT_EQ(boxes_.shown[0].caption, "Tarnlink");
  EXPECT_EQ(boxes_.shown[0].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes_.shown[0].defaultButton, QMessageBox::Yes);
  EXPECT_FALSE(boxes_.shown[0].waitCursor);
  EXPECT_EQ(sim->GetCounters().transmissions, before);
  EXPECT_EQ(Status(), "Connecting to TARN Loader passed!");
  // No status text was painted at all, so the refused question left the status line untouched.
  EXPECT_TRUE(painted_->texts.empty());
  EXPECT_EQ(Label("loadedVersionText")->text(), "1.01");
  EXPECT_EQ(dlg.Core().m_loadedVersion, 101);
}

TEST_F(CommandTest, EraseAnsweredYesErasesAndShowsTheCrc) {
  SimOnLoopback sim(Probe(101));  // no firmware file: Update stays disabled until the erase
  CSetupDlg& dlg = Connected(sim);
  // Junk at 0x200000 must read back as 0xFF after the erase, which shows that this area was
  // erased.
  const std::vector<uint8_t> junk(16, 0x5A);
  sim->WriteFlash(0x200000, junk);
  // Before the erase, Update is enabled exactly when the newest and loaded versions differ; with
  // no file, the test checks only that relation.
  EXPECT_TRUE(Button("updateButton")->isEnabled() ==
              (dlg.Core().m_newestVersion != dlg.Core().m_loadedVersion));
  boxes_.answers = {true};

  Click("eraseButton");

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(sim->ReadFlash(0x200000, 16), std::vector<uint8_t>(16, 0xFF));
  // The expected CRC is computed from the probe's own flash after the erase.
  const std::string expected =
      "Erasing Flash passed! (CRC=" + std::to_string(BootLoaderCrc(sim.probe())) + ")";
  EXPECT_EQ(Status().toStdString(), expected);
  ASSERT_GE(painted_->texts.size(), 3u);
  EXPECT_EQ(painted_->texts.front(), "Erasing Flash ...");
  EXPECT_TRUE(painted_->Contains("Erasing Flash ... ( 50% )")) << "progress shows while the erase runs";
  EXPECT_EQ(painted_->texts.back(), expected);
  EXPECT_EQ(Label("loadedVersionText")->text(), "unknown");
  EXPECT_EQ(dlg.Core().m_loadedVersion, 0);
  EXPECT_TRUE(Button("updateButton")->isEnabled()) << "enabled after an erase, whatever the versions";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CommandTest, FailedEraseSaysWhichWayItFailed) {
  // Each case spoils the probe in its own way after connecting and expects its own status text.
  // Both cases share the question, the unknown version and the disabled Update button.
  const struct {
    const char* what;
    std::function<void(sim::SimProbe&)> spoil;
    const char* status;
  } cases[] = {
      {"data behind the boot code",
       [](sim::SimProbe& probe) { probe.WriteFlash(kBootCodeEnd + 0x100, std::vector<uint8_t>{0x00}); },
       "Illegal data in boot/loader sectors detected!"},
      {"a sector that will not erase",
       [](sim::SimProbe& probe) {
         sim::Faults faults;
         faults.eraseFailAt = {0x200000};
         probe.SetFaults(faults);
       },
       "Erasing Flash failed!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // File and probe are both at 1.01, so Update starts disabled; the final check then shows that
    // a failed erase does not enable it.
    WriteFirmware(101);
    SimOnLoopback sim(Probe(101));
    Connected(sim);
    ASSERT_FALSE(Button("updateButton")->isEnabled());
    c.spoil(sim.probe());
    // Boxes from the previous case are cleared, so the count covers this case only.
    boxes_.shown.clear();
    boxes_.answers = {true};

    Click("eraseButton");

    EXPECT_EQ(boxes_.shown.size(), 1u) << "no message box beyond the question";
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(Label("loadedVersionText")->text(), "unknown");
    EXPECT_FALSE(Button("updateButton")->isEnabled());
    // The dialog is dropped and the link closed at the end of each case, so the next case opens a
    // fresh dialog and connects to its own probe.
    dialog_.reset();
    probe_.link_.Close();
  }
}

TEST_F(CommandTest, UpdateProgramsTheNewestFile) {
  WriteFirmware(101);
  WriteFirmware(102);
  SimOnLoopback sim(Probe(-1));  // versions come from the image in flash: none yet
  CSetupDlg& dlg = Connected(sim);
  ASSERT_EQ(Label("loadedVersionText")->text(), "unknown");
  ASSERT_TRUE(Button("updateButton")->isEnabled());

  Click("updateButton");

  // No box at all: a successful Update asks nothing and reports only in the status line.
  EXPECT_TRUE(boxes_.shown.empty());
  // The expected flash content is rebuilt with mkfw for version 102, the newest of the two files
  // written.
  mkfw::ImageOptions options;
  options.version = 102;
  std::vector<uint8_t> image = mkfw::MakeFirmwareImage(options);
  // The flashed image is expected to carry kImageMarker over its first bytes, in place of the
  // start of the file's image.
  std::copy(kImageMarker.begin(), kImageMarker.end(), image.begin());
  EXPECT_TRUE(sim->ReadFlash(kFirmwareAddress, static_cast<uint32_t>(image.size())) == image)
      << "the probe holds the file's image, marked valid";
  EXPECT_EQ(Status(), "Updating firmware passed!");
  EXPECT_TRUE(painted_->Contains("Firmware: Programming Flash ... ( 50% )"));
  EXPECT_EQ(painted_->texts.back(), "Updating firmware passed!");
  // The bar says what the text says, as it is painted.
  size_t percentTexts = 0;
  for (size_t i = 0; i < painted_->texts.size(); ++i) {
    const std::string& text = painted_->texts[i];
    // For a text such as "Firmware: Programming Flash ... ( 50% )", the part after "( " is "50%
    // )", so the bar must read "50%".
    const size_t open = text.find("( ");
    if (open == std::string::npos) continue;
    ++percentTexts;
    EXPECT_EQ(painted_->barTexts[i] + " )", text.substr(open + 2)) << text;
  }
  // More than ten percent texts show that progress was reported in many steps, not only at the
  // ends.
  EXPECT_GT(percentTexts, 10u);
  EXPECT_EQ(dlg.Core().m_loadedVersion, 102);
  EXPECT_EQ(Label("loadedVersionText")->text(), "1.02");
  // With 1.02 both loaded and newest, Update is disabled again.
  EXPECT_FALSE(Button("updateButton")->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Update programs the very file the search found: the per-user folder's when it is newer, the one
// beside the tool when both hold the same version (their images differ, so the flash tells).
TEST_F(CommandTest, UpdateProgramsTheFileTheSearchFoundOverBothFolders) {
  const struct {
    uint16_t beside;
    uint16_t perUser;
    uint16_t programmed;
    uint32_t seed;  // of the file that must end in the flash
  } cases[] = {{102, 103, 103, 2}, {102, 102, 102, 1}, {104, 103, 104, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.beside) + " beside the tool, " + std::to_string(c.perUser) + " per user");
    // Both folders are emptied for each case, so only this case's two files can be found.
    for (const auto& entry : std::filesystem::directory_iterator(exeDir_.path()))
      std::filesystem::remove_all(entry.path());
    for (const auto& entry : std::filesystem::directory_iterator(userDir_.path()))
      std::filesystem::remove_all(entry.path());
    WriteFirmware(Folder::kTool, c.beside, 1);
    WriteFirmware(Folder::kPerUser, c.perUser, 2);
    SimOnLoopback sim(Probe(-1));
    CSetupDlg& dlg = Connected(sim);
    ASSERT_TRUE(Button("updateButton")->isEnabled());

    Click("updateButton");

    EXPECT_EQ(Status(), "Updating firmware passed!");
    EXPECT_EQ(dlg.Core().m_loadedVersion, c.programmed);
    mkfw::ImageOptions options;
    options.version = c.programmed;
    options.seed = c.seed;
    std::vector<uint8_t> image = mkfw::MakeFirmwareImage(options);
    std::copy(kImageMarker.begin(), kImageMarker.end(), image.begin());
    EXPECT_TRUE(sim->ReadFlash(kFirmwareAddress, static_cast<uint32_t>(image.size())) == image)
        << "the probe holds the found file's image, marked valid";
    dialog_.reset();
    probe_.link_.Close();
  }
}

TEST_F(CommandTest, UpdateWithAFailingBlock) {
  WriteFirmware(102);
  SimOnLoopback sim(Probe(101));
  CSetupDlg& dlg = Connected(sim);
  sim::Faults faults;
  // Programming fails at the first firmware address, so the update fails on its first block.
  faults.programFailAt = {kFirmwareAddress};
  sim->SetFaults(faults);

  Click("updateButton");

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Firmware update failed!");
  EXPECT_EQ(boxes_.shown[0].caption, "Tarnlink");
  EXPECT_EQ(boxes_.shown[0].icon, QMessageBox::NoIcon);
  EXPECT_TRUE(boxes_.shown[0].waitCursor) << "the busy cursor stays on under this box";
  EXPECT_EQ(Status(), "Updating firmware failed!");
  EXPECT_EQ(dlg.Core().m_loadedVersion, 0);
  EXPECT_EQ(Label("loadedVersionText")->text(), "unknown");
  EXPECT_TRUE(Button("updateButton")->isEnabled()) << "a failed command changes no button";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The newest file is larger than the firmware region: it is refused before the first erase, and
// the probe keeps the working image it held.
TEST_F(CommandTest, UpdateRefusesAFileThatCannotMakeAWorkingImageBeforeErasing) {
  WriteFirmware(102, 0x101000);  // 1 MiB + 4 KiB: past 0x1FFFFF, flash that Update never erases
  SimOnLoopback sim(Probe(-1));
  mkfw::ImageOptions working;
  working.version = 101;
  std::vector<uint8_t> image = mkfw::MakeFirmwareImage(working);
  std::copy(kImageMarker.begin(), kImageMarker.end(), image.begin());
  sim->WriteFlash(kFirmwareAddress, image);
  // The whole 0x400000 bytes are captured to show, byte for byte, that the refused update changed
  // nothing.
  const std::vector<uint8_t> before = sim->ReadFlash(0, 0x400000);
  CSetupDlg& dlg = Connected(sim);
  ASSERT_EQ(dlg.Core().m_loadedVersion, 101);
  ASSERT_TRUE(Button("updateButton")->isEnabled());

  Click("updateButton");

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Firmware update failed!");
  EXPECT_TRUE(painted_->Contains("Invalid Firmware File!"));
  EXPECT_EQ(Status(), "Updating firmware failed!");
  // The probe's request counters show, as the messages say, that neither an erase ('g') nor a
  // program ('h') request was sent.
  EXPECT_EQ(sim->GetCounters().requests['g'], 0u) << "nothing erased";
  EXPECT_EQ(sim->GetCounters().requests['h'], 0u) << "nothing programmed";
  EXPECT_TRUE(sim->ReadFlash(0, 0x400000) == before) << "the flash changed";
  EXPECT_EQ(sim->LoadedFirmwareVersion(), 101);
}

TEST_F(CommandTest, UpdateWithANewestVersionAbove255ProgramsNothing) {
  WriteFirmware(300);
  SimOnLoopback sim(Probe(101));
  Connected(sim);
  // A version above 255 shows as unknown, yet Update stays enabled, and the update must then fail
  // before any erase.
  ASSERT_EQ(Label("newestVersionText")->text(), "unknown");
  ASSERT_TRUE(Button("updateButton")->isEnabled());

  Click("updateButton");

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Firmware update failed!");
  EXPECT_EQ(sim->GetCounters().requests['g'], 0u) << "no sector erased for a file that cannot be named";
  EXPECT_EQ(Status(), "Updating firmware failed!");
}

TEST_F(CommandTest, UpdateWithEqualVersionsOnlyIdentifiesAgain) {
  SimOnLoopback sim(Probe(0));
  CSetupDlg& dlg = Connected(sim);
  boxes_.answers = {true};
  Click("eraseButton");  // no file and nothing loaded: both versions 0
  // The counts are taken after the erase, so the Update click's own requests show as the
  // difference: no program request and exactly one more identify ('d').
  const auto programmed = sim->GetCounters().requests['h'];
  const auto identified = sim->GetCounters().requests['d'];

  Click("updateButton");

  EXPECT_EQ(sim->GetCounters().requests['h'], programmed);
  EXPECT_EQ(sim->GetCounters().requests['d'], identified + 1);
  EXPECT_EQ(Status(), "Updating firmware passed!");
  EXPECT_FALSE(Button("updateButton")->isEnabled());
  // Nothing was programmed, so the loaded version stays 0.
  EXPECT_EQ(dlg.Core().m_loadedVersion, 0);
}

TEST_F(CommandTest, TransmitWritesTheSetupRecord) {
  SimOnLoopback sim;
  SetupSettings settings;
  settings.subnet = "255.255.0.0";
  settings.gateway = "127.0.0.254";
  settings.hostIp = "127.0.0.253";
  settings.configFile = "";  // sent with an empty name
  CSetupDlg& dlg = Connected(sim, settings);

  Click("transmitButton");

  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(painted_->texts,
            (std::vector<std::string>{"Writing setup data ....", "Writing setup data passed"}));
  const SetupRecord expected =
      BuildSetupRecord("12345678", sim.address(), "255.255.0.0", "127.0.0.254", "127.0.0.253", "");
  EXPECT_TRUE(sim->ReadFlash(kSetupRecordAddress, kSetupRecordBytes) ==
              std::vector<uint8_t>(expected.begin(), expected.end()));
  // "11110" means Connect, Current, Erase and Transmit are enabled and Update is disabled.
  EXPECT_EQ(Buttons(), "11110");
  EXPECT_EQ(dlg.Core().m_configFile, "");
}

TEST_F(CommandTest, TransmitFailureAndTheLongAddress) {
  SimOnLoopback sim;
  SetupSettings settings;
  // Sixteen characters, one past the limit the box names.
  settings.subnet = "255.255.255.0000";
  settings.tarnIp = sim.address();
  CSetupDlg& dlg = Open(settings);
  // Connect refuses the long text too: open the channel as a tool that did connect leaves it.
  ASSERT_EQ(probe_.link_.Open(sim.Spec()), 0);
  // The button is enabled by hand because Connect was never clicked.
  Button("transmitButton")->setEnabled(true);
  const auto before = sim->GetCounters().transmissions;

  Click("transmitButton");
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Please enter no more than 15 characters.");
  EXPECT_EQ(sim->GetCounters().transmissions, before) << "nothing is sent";
  EXPECT_EQ(Status(), "");
  // Focus moves to the field at fault.
  EXPECT_EQ(dlg.focusWidget(), Edit("subnetEdit"));

  // A closed channel: the writing fails with both texts.
  Edit("subnetEdit")->setText("255.255.255.0");
  // Closing the channel makes the write fail even with a valid subnet.
  probe_.link_.Close();
  Click("transmitButton");
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1].text, "Transfer failed!");
  EXPECT_EQ(boxes_.shown[1].caption, "Error");
  EXPECT_EQ(boxes_.shown[1].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes_.shown[1].status, "Writing setup data failed!") << "the status text comes first";
  EXPECT_FALSE(boxes_.shown[1].waitCursor);
}

}  // namespace
}  // namespace tarnlink
