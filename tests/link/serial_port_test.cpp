// The system's serial port on a real pty: how the line is set up, that it is held exclusively,
// and which speeds it takes.
#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "link/channels.h"
#include "link/link.h"
#include "platform/serial_port.h"
#include "testkit/link_under_test.h"
#include "testkit/pty_pair.h"

namespace tarnlink {
namespace {

class SerialPortOnPty : public ::testing::Test, protected testing::LinkUnderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    com_ = pty_.MapAsCom(9);
  }
  void TearDown() override { link_.Serial().Close(); }

  termios LineSettings() const {
    termios tio{};
    tcgetattr(pty_.master(), &tio);
    return tio;
  }

  testing::PtyPair pty_;
  std::string com_;
};

TEST_F(SerialPortOnPty, OpensRaw8N1At9600WithoutFlowControlOrHangUpOnClose) {
  ASSERT_EQ(link_.Serial().Open(com_), 0);
  const termios tio = LineSettings();
  EXPECT_EQ(cfgetospeed(&tio), B9600);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INPCK), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(link_.Serial().CurrentSpeed(), 9600u);
  link_.Serial().Close();
}

// A loader may answer a speed change with any speed; the port takes every speed its driver
// takes, the five of the Speed list and the faster standard ones, and refuses only the rest.
TEST_F(SerialPortOnPty, TakesEverySpeedTheDriverTakesAndRefusesOthers) {
  ASSERT_EQ(link_.Serial().Open(com_), 0);
  std::vector<uint32_t> speeds(kSpeedTable.begin(), kSpeedTable.end());
  speeds.insert(speeds.end(), {230400, 460800, 921600, 115200});
  for (uint32_t speedBps : speeds) {
    EXPECT_EQ(link_.Serial().SetSpeed(speedBps), 0) << speedBps;
    EXPECT_EQ(pty_.SlaveSpeedBps(), speedBps);
    EXPECT_EQ(link_.Serial().CurrentSpeed(), speedBps);
  }
  EXPECT_EQ(link_.Serial().SetSpeed(12345), kSerialPortError);
  EXPECT_EQ(link_.Serial().CurrentSpeed(),
            115200u);  // the line did not change, and neither did the time-out's speed
  EXPECT_EQ(pty_.SlaveSpeedBps(), 115200u);
  link_.Serial().Close();
}

TEST_F(SerialPortOnPty, IsHeldExclusivelyUntilClosed) {
  ASSERT_EQ(link_.Serial().Open(com_), 0);
  int exclusive = 0;
  ASSERT_EQ(ioctl(pty_.slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);  // further opens of the device are refused (root is exempt)
  // A second tool that takes the device's lock finds it held.
  const int again = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (again >= 0) {
    EXPECT_NE(flock(again, LOCK_EX | LOCK_NB), 0);
    ::close(again);
  } else {
    EXPECT_EQ(errno, EBUSY);
  }
  link_.Serial().Close();
  ASSERT_EQ(ioctl(pty_.slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  ASSERT_EQ(link_.Serial().Open(com_), 0);  // after closing, the port opens again
  link_.Serial().Close();
}

TEST_F(SerialPortOnPty, NamesWithoutADeviceAreRefused) {
  const char* names[] = {"COM", "COMX", "NOPE", "COM0", "COM19"};  // COM19 is /dev/ttyS18: not here
  for (const char* name : names) {
    SCOPED_TRACE(name);
    if (std::string(name) == "COM19" && access("/dev/ttyS18", F_OK) == 0) continue;
    EXPECT_EQ(link_.Serial().Open(name), kSerialPortError);
  }
  // The backslash form resolves by its COM part.
  EXPECT_EQ(link_.Serial().Open("\\\\.\\" + com_), 0);
  link_.Serial().Close();
}

TEST_F(SerialPortOnPty, ReadsWaitAboutATenthOfASecondAndWritesGoOutWhole) {
  SystemSerialPorts ports;
  std::unique_ptr<SerialPort> port = ports.Open(com_);
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->Configure());
  uint8_t byte = 0;
  EXPECT_EQ(port->ReadByte(&byte), 0);  // nothing there: a time-out, not a failure
  pty_.Write({0xA5});
  EXPECT_EQ(port->ReadByte(&byte), 1);
  EXPECT_EQ(byte, 0xA5);
  const uint8_t out[] = {0x10, 0x02, 0x00};
  EXPECT_EQ(port->Write(out, sizeof out), 3);
  EXPECT_EQ(pty_.Read(3, 200), (testing::Bytes{0x10, 0x02, 0x00}));
  EXPECT_TRUE(port->ClearError());
  port.reset();
  // A channel whose port is closed fails a read at once; it does not time out.
  EXPECT_EQ(link_.Serial().ReadByte(&byte, 200), kSerialClearFailed);
}

// Two open ports are two objects: each holds its own device, and closing one leaves the other
// open and working.
TEST_F(SerialPortOnPty, EachOpenIsAPortOfItsOwn) {
  testing::PtyPair other;  // its device map is the current one now: both are opened by path
  ASSERT_TRUE(other.ok());
  SystemSerialPorts ports;
  std::unique_ptr<SerialPort> first = ports.Open(pty_.SlavePath());
  std::unique_ptr<SerialPort> second = ports.Open(other.SlavePath());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ports.Open(pty_.SlavePath()), nullptr);  // the device is held by the first port
  const uint8_t a[] = {0x11};
  const uint8_t b[] = {0x22};
  EXPECT_EQ(first->Write(a, 1), 1);
  EXPECT_EQ(second->Write(b, 1), 1);
  EXPECT_EQ(pty_.Read(1, 200), testing::Bytes{0x11});
  EXPECT_EQ(other.Read(1, 200), testing::Bytes{0x22});
  first.reset();
  EXPECT_EQ(second->Write(a, 1), 1);
  EXPECT_EQ(other.Read(1, 200), testing::Bytes{0x11});
  EXPECT_NE(ports.Open(pty_.SlavePath()), nullptr);  // the first device is free again
}

}  // namespace
}  // namespace tarnlink
