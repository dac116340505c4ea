// The Win32 platform layer on its own: Winsock datagrams over loopback, COM port names, the
// executable's path, firmware files in a directory whose name is not ASCII, and the append-only
// file of the operation log.
// Winsock 2 comes before windows.h, which would otherwise bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "firmware/fw_files.h"
#include "firmware/srec.h"
#include "platform/append_file.h"
#include "platform/exe_path.h"
#include "platform/path_text.h"
#include "platform/port_names.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"
#include "platform/user_data_dir.h"
#include "testkit/temp_dir.h"

namespace tarnlink {
namespace {

// A plain Winsock datagram socket on 127.0.0.1 that plays the probe's side.
class Peer {
 public:
  Peer() {
    WSADATA data{};
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<sockaddr*>(&self), sizeof self);
    int length = sizeof self;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&self), &length);
    port_ = ntohs(self.sin_port);
  }
  ~Peer() {
    closesocket(socket_);
    if (started_) WSACleanup();
  }
  uint16_t port() const { return port_; }

  // Waits for one datagram and remembers where it came from.
  std::vector<uint8_t> Receive() {
    std::vector<uint8_t> bytes(2048);
    int length = sizeof from_;
    const int n = recvfrom(socket_, reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
                           reinterpret_cast<sockaddr*>(&from_), &length);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
  }
  void Reply(const std::vector<uint8_t>& bytes) {
    sendto(socket_, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
           reinterpret_cast<const sockaddr*>(&from_), sizeof from_);
  }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  sockaddr_in from_{};
};

class WinsockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(udp_.StartLayer());
    ASSERT_TRUE(udp_.Create());
    ASSERT_TRUE(udp_.SetNonBlocking());
    ASSERT_TRUE(udp_.Connect(udp_.ParseDotted("127.0.0.1"), peer_.port()));
  }
  void TearDown() override {
    udp_.Close();
    udp_.CleanupLayer();
  }

  std::unique_ptr<UdpSocket> socket_ = NewSystemUdpSocket();
  UdpSocket& udp_ = *socket_;
  Peer peer_;
};

TEST_F(WinsockTest, DatagramsTravelWholeBothWays) {
  const uint8_t sync[] = {0x00, 0x01, 0x01};
  ASSERT_EQ(udp_.Send(sync, sizeof sync), 3);
  EXPECT_EQ(peer_.Receive(), std::vector<uint8_t>(sync, sync + 3));
  peer_.Reply({0x00, 0x01, 0x01});
  ASSERT_EQ(udp_.WaitReadable(1, 0), 1);
  uint8_t buffer[1500];
  EXPECT_EQ(udp_.Receive(buffer, sizeof buffer), 3);
}

TEST_F(WinsockTest, QuietSocketWaitsOutItsTimeoutAndReceivesNothing) {
  EXPECT_EQ(udp_.WaitReadable(0, 150000), 0);
  uint8_t buffer[16];
  // Non-blocking: nothing there is a failure at once (WSAEWOULDBLOCK), never a wait.
  EXPECT_EQ(udp_.Receive(buffer, sizeof buffer), -1);
}

// A datagram longer than the buffer fails the receive as on every other system, and it is gone:
// the next datagram arrives whole and alone.
TEST_F(WinsockTest, OversizedDatagramFailsAndLeavesNothingBehind) {
  const uint8_t hello[] = {0x10, 0x01, 0x72};
  ASSERT_EQ(udp_.Send(hello, sizeof hello), 3);
  peer_.Receive();
  peer_.Reply(std::vector<uint8_t>(40, 0xAB));
  peer_.Reply({1, 2, 3, 4, 5});
  uint8_t buffer[16] = {};
  ASSERT_EQ(udp_.WaitReadable(1, 0), 1);
  EXPECT_EQ(udp_.Receive(buffer, sizeof buffer), -1);
  ASSERT_EQ(udp_.WaitReadable(1, 0), 1);
  ASSERT_EQ(udp_.Receive(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(udp_.WaitReadable(0, 0), 0);
}

TEST(WinsockAddresses, DottedTextAndHostNames) {
  const std::unique_ptr<UdpSocket> socket = NewSystemUdpSocket();
  UdpSocket& udp = *socket;
  ASSERT_TRUE(udp.StartLayer());
  EXPECT_EQ(udp.ParseDotted("127.0.0.3"), htonl(0x7F000003));
  EXPECT_EQ(udp.ParseDotted("127.1.2.3"), htonl(0x7F010203));
  EXPECT_EQ(udp.ParseDotted("probe.example"), kNoAddress);
  EXPECT_EQ(udp.ParseDotted("1.2.3.256"), kNoAddress);
  EXPECT_EQ(udp.LookupHost("localhost"), htonl(INADDR_LOOPBACK));
  EXPECT_EQ(udp.LookupHost("no-such-host.invalid"), kNoAddress);
  udp.CleanupLayer();
}

TEST(ComPortNames, EveryComNameIsItsOwnDevice) {
  const struct {
    const char* name;
    const wchar_t* device;
  } cases[] = {
      {"COM1", L"\\\\.\\COM1"},
      {"COM5", L"\\\\.\\COM5"},
      {"COM12", L"\\\\.\\COM12"},
      {"\\\\.\\COM12", L"\\\\.\\COM12"},
      {"COM", L""},
      {"COM0", L""},
      {"LPT1", L""},
      {"COM1x", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolvePortName(c.name).wstring(), std::wstring(c.device)) << c.name;
  }
  EXPECT_TRUE(PortMapDirectory().empty());
}

TEST(Win32SerialPort, PortThatDoesNotExistDoesNotOpen) {
  SystemSerialPorts ports;
  EXPECT_EQ(ports.Open("COM231"), nullptr);
  EXPECT_EQ(ports.Open("LPT1"), nullptr);
}

TEST(Win32ExecutablePath, NamesThisTestProgram) {
  const std::filesystem::path path = ExecutablePath();
  ASSERT_TRUE(path.is_absolute()) << path.string();
  EXPECT_EQ(path.filename().string(), "tests_win32.exe");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// Firmware files beside a tool installed in a folder whose name is neither ASCII nor in the ANSI
// code page: found by the scan, and opened for reading by their wide path.
TEST(Win32FirmwareFiles, FoundAndReadInWideCharacterFolder) {
  testing::TempDir temp;
  const std::filesystem::path folder =
      temp.path() / std::filesystem::path(L"Werkzeug \u00dcbung \u03a9\u6d4b");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  for (const wchar_t* name : {L"KV7LNKFW.005", L"kv7lnkfw.012", L"KV7LNKFW.bak"}) {
    FILE* file = _wfopen((folder / name).c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    fputs("S0030000FC\r\n", file);
    fclose(file);
  }
  EXPECT_EQ(FwFindNewest(folder, "KV7LNKFW"), 12);
  const std::filesystem::path path = FwFilePath(folder, "KV7LNKFW", 5);
  EXPECT_EQ(path, folder / L"KV7LNKFW.005");
  FwTextFile file;
  ASSERT_TRUE(file.Open(path));
  EXPECT_EQ(file.LengthBytes(), 12u);
  std::string line;
  EXPECT_EQ(file.ReadLine(line), FwLineRead::kLine);
  EXPECT_EQ(line, "S0030000FC\n");  // CR LF read as LF, as on every system
}

// Sets an environment variable for the test's length and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size != 0) {
      old_.resize(size);
      old_.resize(GetEnvironmentVariableW(name, old_.data(), size));
      had_ = true;
    }
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

// The per-user firmware folder is %LOCALAPPDATA%\Tarnlink\Firmware: a newer file there wins over
// the one beside the tool, and on equal versions the tool's file is the one. A LOCALAPPDATA that
// is unset or relative leaves the shell's own local application data folder.
TEST(Win32UserFirmwareFolder, LocalAppDataFolderIsSearched) {
  testing::TempDir temp;
  const std::filesystem::path localAppData = temp.path() / std::filesystem::path(L"App Data \u00dc");
  const std::filesystem::path tool = temp.path() / "tool";
  ASSERT_TRUE(std::filesystem::create_directories(localAppData / "Tarnlink" / "Firmware"));
  ASSERT_TRUE(std::filesystem::create_directory(tool));
  std::filesystem::path user;
  {
    ScopedVariable variable(L"LOCALAPPDATA", localAppData.c_str());
    user = UserFirmwareDirectory();
  }
  EXPECT_EQ(user, localAppData / "Tarnlink" / "Firmware");
  for (const auto& [folder, name] : {std::pair{tool, L"KV7LNKFW.012"}, std::pair{user, L"kv7lnkfw.013"}}) {
    FILE* file = _wfopen((folder / name).c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    fputs("S0030000FC\r\n", file);
    fclose(file);
  }
  const std::vector<std::filesystem::path> folders{tool, user};
  FwNewestFile newest = FwFindNewestFile(folders, "KV7LNKFW");
  EXPECT_EQ(newest.version, 13);
  EXPECT_EQ(newest.path, user / L"kv7lnkfw.013");
  std::filesystem::rename(user / L"kv7lnkfw.013", user / L"KV7LNKFW.012");
  newest = FwFindNewestFile(folders, "KV7LNKFW");
  EXPECT_EQ(newest.version, 12);
  EXPECT_EQ(newest.path, tool / L"KV7LNKFW.012");

  for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L"relative\\AppData"}) {
    ScopedVariable variable(L"LOCALAPPDATA", value);
    const std::filesystem::path known = UserFirmwareDirectory();
    EXPECT_TRUE(known.is_absolute()) << Utf8FromPath(known);
    EXPECT_EQ(known.filename(), "Firmware");
    EXPECT_EQ(known.parent_path().filename(), "Tarnlink");
  }
}

// Two programs on one log each open it and write in turn: every line lands at the end, whoever
// opened first, and nothing is written over; the name is UTF-8 and outside the ANSI code page.
TEST(Win32AppendFile, EveryWriteLandsAtTheEndOfTheFile) {
  testing::TempDir temp;
  const std::filesystem::path path = temp.path() / std::filesystem::path(L"rig \u03a9.jsonl");
  const std::string name = Utf8FromPath(path);
  AppendFile first, second;
  ASSERT_EQ(first.Open(name), "");
  ASSERT_EQ(second.Open(name), "");
  EXPECT_TRUE(first.Append("one\n"));
  EXPECT_TRUE(second.Append("two\n"));
  EXPECT_TRUE(first.Append("three\n"));
  FILE* file = _wfopen(path.c_str(), L"rb");
  ASSERT_NE(file, nullptr);
  char text[64] = {};
  const size_t read = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  EXPECT_EQ(std::string(text, read), "one\ntwo\nthree\n");

  AppendFile nowhere;
  const std::string error = nowhere.Open(Utf8FromPath(temp.path() / "no such folder" / "rig.jsonl"));
  EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_FALSE(nowhere.Append("lost\n"));
}

}  // namespace
}  // namespace tarnlink
