// The Port list's texts over a prepared device tree: each COM name with the device it leads to,
// described when the device tells what it is, alone when nothing is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "ops/port_list.h"
#include "testkit/pty_pair.h"
#include "testkit/temp_dir.h"
#include "tests/support/fake_device_tree.h"

namespace tarnlink::testing {
namespace {

namespace fs = std::filesystem;

TEST(PortListTest, ComNamesShowTheDevicePresentBehindThemAndKeepTheirPlaces) {
  FakeDeviceTree tree;
  tree.AddUsbSerial("ttyUSB0", "ftdi_sio", "1-1", {"0403", "6001", "FTDI", "FT232R USB UART", "A12345"});
  tree.AddById("usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "ttyUSB0");
  tree.AddAcm("ttyACM0", "1-2", {"2341", "0043", "", "", ""});
  tree.AddUart("ttyS0", 4);
  tree.AddUart("ttyS1", 0);  // no UART behind COM2's default device

  TempDir config;
  const fs::path map = config / "Korvane/Tarnlink/ports";
  fs::create_directories(map);
  fs::create_symlink("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0", map / "COM3");
  fs::create_symlink("/dev/ttyACM0", map / "COM4");
  fs::create_symlink("/dev/ttyUSB5", map / "COM6");  // an adapter that is not plugged in
  std::optional<std::string> saved;
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved = old;
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  const auto texts = PortListTexts({tree.sys(), tree.dev()});
  if (saved)
    setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");

  ASSERT_EQ(texts.size(), 20u);
  EXPECT_EQ(texts[0], "NETWORK");
  EXPECT_EQ(texts[1], "COM1  " + (tree.dev() / "ttyS0").string());
  EXPECT_EQ(texts[2], "COM2");
  EXPECT_EQ(texts[3], "COM3  FT232R USB UART (A12345)");
  EXPECT_EQ(texts[4], "COM4  " + (tree.dev() / "ttyACM0").string());
  EXPECT_EQ(texts[5], "COM5");
  EXPECT_EQ(texts[6], "COM6");
  EXPECT_EQ(texts[19], "COM19");
}

// A pseudo terminal has no device in sysfs, yet the device map may lead a COM name to it: the
// entry names it as tarnlink-cli ports does, on the machine's own /sys and /dev.
TEST(PortListTest, AComNameTheDeviceMapLeadsToAPseudoTerminalShowsItsPath) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(7);
  const auto texts = PortListTexts(DeviceRoots{});
  ASSERT_EQ(texts.size(), 20u);
  EXPECT_EQ(texts[7], "COM7  " + pty.SlavePath());
}

}  // namespace
}  // namespace tarnlink::testing
