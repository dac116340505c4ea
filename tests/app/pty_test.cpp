// The dialog on a COM port: the simulated probe behind a pty that the per-user device map names
// COM7.
#include "firmware/image_header.h"
#include "link/link.h"
#include "loader/flash_ops.h"
#include "tests/app/app_fixture.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink {
namespace {

using testing::DialogTest;

TEST_F(DialogTest, ConnectAndUpdateOverAComPort) {
  WriteFirmware(102);
  sim::ProbeConfig config;
  config.firmwareVersion = -1;   // from the image in flash: none yet
  config.startSpeedBps = 19200;  // the loader listens at another speed than the one chosen
  testing::SimOnPty sim(config, 7);
  SetupSettings settings;
  settings.portIndex = 7;
  settings.speedIndex = 4;
  CSetupDlg& dlg = Open(settings);
  EXPECT_TRUE(Combo("speedList")->isEnabled());

  Click("connectButton");
  ASSERT_EQ(Status(), "Connecting to TARN Loader passed!");
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(sim->LineSpeedBps(), 115200u);
  EXPECT_EQ(Label("serialNumberText")->text(), "12345678");
  EXPECT_EQ(Label("loadedVersionText")->text(), "unknown");
  EXPECT_EQ(Buttons(), "11111");

  Click("updateButton");
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(Status(), "Updating firmware passed!");
  EXPECT_EQ(dlg.Core().m_loadedVersion, 102);
  EXPECT_EQ(Label("loadedVersionText")->text(), "1.02");
  EXPECT_TRUE(sim->ReadFlash(kFirmwareAddress, 4) ==
              std::vector<uint8_t>(kImageMarker.begin(), kImageMarker.end()));
  EXPECT_FALSE(Button("updateButton")->isEnabled());

  Click("okButton");
  EXPECT_TRUE(sim->FirmwareStarted());
  EXPECT_FALSE(probe_.link_.IsOpen());
}

}  // namespace
}  // namespace tarnlink
