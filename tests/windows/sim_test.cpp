// The Win32 serial port and Winsock socket under the link and the loader, against the simulated
// probe that scripts/test-windows starts on Linux: on a pty that the Wine prefix maps to a COM
// port, and on a loopback UDP address. The script names them in the environment:
//   TARNLINK_SIM_COM   the COM port ("COM5"), with the probe listening at TARNLINK_SIM_SPEED first
//   TARNLINK_SIM_UDP   the probe's loopback address ("127.0.0.3")
// Without them these tests are skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "link/channels.h"
#include "link/link.h"
#include "loader/loader.h"
#include "ops/port_list.h"
#include "platform/com_number.h"
#include "platform/com_ports.h"
#include "platform/port_names.h"
#include "testkit/link_under_test.h"

namespace tarnlink {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Wine's ntdll has an export of its own that Windows' has not.
bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

constexpr char kSimSerialNumber[] = "W1N32C0M";  // the script's --serial

class SimOverComPort : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void SetUp() override {
    com_ = Environment("TARNLINK_SIM_COM");
    if (com_.empty()) GTEST_SKIP() << "no simulated probe on a COM port (TARNLINK_SIM_COM)";
  }
  void TearDown() override { link_.Close(); }

  std::string com_;
};

// The probe listens at a lower speed than asked for: the start-up searches, finds it, and moves
// both sides to 115200 bit/s; the loader then answers at that speed.
TEST_F(SimOverComPort, SpeedSearchAndChangeThenIdentify) {
  const uint32_t simSpeed = static_cast<uint32_t>(std::atoi(Environment("TARNLINK_SIM_SPEED").c_str()));
  ASSERT_NE(simSpeed, 115200u) << "the probe must start at another speed than the one asked for";
  ASSERT_EQ(link_.Open(com_ + " 115200"), 0);
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 115200u);
  uint16_t loaderVersion = 0;
  uint16_t firmwareVersion = 0;
  std::string serialNumber;
  ASSERT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serialNumber), 0);
  EXPECT_EQ(loaderVersion, 102);
  EXPECT_EQ(serialNumber, kSimSerialNumber);
  // 1 KB of flash in one 'e' request: many bytes through the port's queues at once.
  uint8_t boot[1024];
  ASSERT_EQ(loader_.ReadMemory(0, sizeof boot, boot), 0);
  EXPECT_TRUE(std::any_of(boot, boot + sizeof boot, [](uint8_t b) { return b != 0xFF; }));

  // Not shared: while the link holds the port, nobody else opens it. Windows' serial drivers
  // refuse a second open of a COM port; Wine's serial device does not (it opens the pty again).
  const std::wstring device = ResolvePortName(com_).wstring();
  const HANDLE second =
      CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!RunningUnderWine()) {
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  }
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);

  // Closed, the port opens again, and the probe already listens at the speed asked for.
  link_.Close();
  ASSERT_EQ(link_.Open(com_ + " 115200"), 0);
  ASSERT_EQ(loader_.Identify(loaderVersion, firmwareVersion, serialNumber), 0);
  EXPECT_EQ(serialNumber, kSimSerialNumber);
}

TEST_F(SimOverComPort, PortIsListedAsPresent) {
  const std::vector<std::string> ports = PresentComPorts();
  std::string listed;
  for (const auto& port : ports) listed += port + " ";
  EXPECT_NE(std::find(ports.begin(), ports.end(), com_), ports.end()) << listed;
  EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(a.c_str() + 3) < std::atoi(b.c_str() + 3);
  }));
}

// The Port list marks the port present as tarnlink-cli ports lists it, in the port's own place.
TEST_F(SimOverComPort, ThePortListShowsThePortPresentInItsPlace) {
  const unsigned number = ComNumber(com_);
  ASSERT_GE(number, 1u);
  ASSERT_LE(number, 19u);
  const std::vector<std::string> texts = PortListTexts(DeviceRoots{});
  ASSERT_EQ(texts.size(), 20u);
  EXPECT_EQ(texts[number], com_ + "  \\\\.\\" + com_);
}

TEST(SimOverNetwork, OpenIdentifyAndReadOverWinsock) {
  const std::string address = Environment("TARNLINK_SIM_UDP");
  if (address.empty()) GTEST_SKIP() << "no simulated probe on UDP (TARNLINK_SIM_UDP)";
  testing::LinkUnderTest probe;
  ASSERT_EQ(probe.link_.Open("NETWORK " + address), 0);
  uint16_t loaderVersion = 0;
  uint16_t firmwareVersion = 0;
  std::string serialNumber;
  ASSERT_EQ(probe.loader_.Identify(loaderVersion, firmwareVersion, serialNumber), 0);
  EXPECT_EQ(loaderVersion, 102);
  EXPECT_EQ(serialNumber, kSimSerialNumber);
  // The largest read that fits one reply datagram.
  uint8_t bytes[1024];
  ASSERT_EQ(probe.loader_.ReadMemory(0x10000, sizeof bytes, bytes), 0);
  probe.link_.Close();
}

// A loopback address with nobody there: the socket opens (a datagram socket connects without
// sending), and the start-up finds no loader.
TEST(SimOverNetwork, NoLoaderAtTheAddress) {
  if (Environment("TARNLINK_SIM_UDP").empty()) GTEST_SKIP() << "runs with the simulated probe's tests";
  testing::LinkUnderTest probe;
  EXPECT_EQ(probe.link_.Net().Open("127.0.0.254", kLoaderUdpPort), 0);
  EXPECT_EQ(probe.link_.Net().Startup(), kNoAnswer);
  probe.link_.Net().Close();
  EXPECT_EQ(probe.link_.Net().Open("no-such-host.invalid", kLoaderUdpPort), kBadArgument);
}

}  // namespace
}  // namespace tarnlink
