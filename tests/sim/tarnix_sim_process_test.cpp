// tarnix-sim as a process: the link opens and transacts against it on both media, its faults are
// reachable from its command line, and Ctrl-C ends it cleanly.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "link/link.h"
#include "testkit/config_home.h"
#include "testkit/link_under_test.h"
#include "testkit/loopback.h"
#include "testkit/temp_dir.h"
#include "tests/sim/link_fixture.h"
#include "tests/sim/raw_client.h"

// The test's own environment is handed to the spawned process, so settings such as the config home
// reach it.
extern char** environ;

namespace tarnlink::sim {
namespace {

// Runs the tarnix-sim executable with the given arguments and its standard output on a pipe. On
// destruction it kills and reaps a process that has not already been waited for.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    // The executable's path becomes argv[0], ahead of the test's arguments.
    args.insert(args.begin(), TARNIX_SIM_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output, and the read end is closed there.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    stdout_ = out[0];
  }
  ~SimProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
  }

  // One line of its standard output (empty after 10 s without one).
  std::string ReadLine() {
    std::string line;
    char c;
    pollfd p{stdout_, POLLIN, 0};
    while (::poll(&p, 1, 10'000) == 1 && ::read(stdout_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Sends the signal and waits up to 10 s for the exit; the exit status, or -1.
  int SignalAndWait(int signal) {
    ::kill(pid_, signal);
    // 1000 polls 10 ms apart give the 10 s limit.
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A death by signal is reported as 128 plus the signal number, so SIGKILL gives 128 + 9.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  // Signal 0 delivers nothing, so this only waits for an exit of the process's own accord.
  int Wait() { return SignalAndWait(0); }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

using TarnixSimProcess = WithLink;

TEST_F(TarnixSimProcess, ServesUdpUntilCtrlC) {
  const std::string address = testing::UniqueLoopbackAddress();
  SimProcess sim({"--udp", address, "--serial", "55667788", "--firmware-version", "0x42"});
  // The first output line announces the address and the default port 2001.
  EXPECT_EQ(sim.ReadLine(), "udp " + address + ":2001");
  ASSERT_EQ(link_.Open("NETWORK " + address), 0);
  uint8_t reply[kMaxFrameBytes];
  const uint8_t identify[] = {'d'};
  ASSERT_EQ(link_.Transact(1, identify, sizeof reply, reply, 1000), 21);
  EXPECT_EQ(reply[4], 0x42);
  EXPECT_EQ(std::string(reply + 9, reply + 17), "55667788");
  EXPECT_EQ(sim.SignalAndWait(SIGINT), 0);
}

// The COM4 link is made under a temporary config home. The link opens at 57600 while the probe
// starts at 19200, so the speed search must find it. After SIGTERM the link must be gone.
TEST_F(TarnixSimProcess, ServesAPtyLinkedAsComPortWithItsSpeedSearch) {
  testing::TempDir configHome;
  testing::ConfigHomeScope inConfigHome(configHome.path());
  {
    SimProcess sim({"--com", "4", "--speed", "19200", "--echo-r"});
    EXPECT_EQ(sim.ReadLine().rfind("pty /dev/", 0), 0u);
    EXPECT_EQ(sim.ReadLine().rfind("com COM4 /dev/", 0), 0u);
    ASSERT_EQ(link_.Open("COM4 57600"), 0);
    uint8_t reply[kMaxFrameBytes];
    const uint8_t probe[] = {'r'};
    ASSERT_GT(link_.Transact(1, probe, sizeof reply, reply, 100), 0);
    EXPECT_EQ(reply[0], 'r') << "--echo-r reaches the loader";
    link_.Close();
    EXPECT_EQ(sim.SignalAndWait(SIGTERM), 0);
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(configHome / "Korvane/Tarnlink/ports/COM4")));
  }
}

TEST_F(TarnixSimProcess, RefusesAnAddressOutsideLoopback) {
  SimProcess sim({"--udp", "192.0.2.1:2001"});
  // Exit status 2 stands for a refused command line.
  EXPECT_EQ(sim.Wait(), 2);
}

// SIGKILL leaves the process no chance to flush or clean up, yet the two bytes programmed at
// 0x200000 must be in the image.
TEST_F(TarnixSimProcess, FlashImageSurvivesAKilledProcess) {
  testing::TempDir dir;
  const std::string image = dir / "probe.flash";
  const std::string address = testing::UniqueLoopbackAddress();
  {
    SimProcess sim({"--udp", address, "--flash", image});
    ASSERT_EQ(sim.ReadLine(), "udp " + address + ":2001");
    RawUdpClient client(address, 2001);
    EXPECT_EQ(client.Exchange({0x10, 0x09, 'h', 0x00, 0x20, 0x00, 0x00, 0x00, 0x02, 0x12, 0x34}).size(), 8u);
    EXPECT_EQ(sim.SignalAndWait(SIGKILL), 128 + SIGKILL);
  }
  SimProcess again({"--udp", address, "--flash", image});
  ASSERT_EQ(again.ReadLine(), "udp " + address + ":2001");
  RawUdpClient client(address, 2001);
  // Reads 3 bytes at 0x200000. The reply length 0x0A is 'e' + 4 address + 2 count + 3 data, and
  // the data is 0x12 0x34 then an unwritten 0xFF.
  EXPECT_EQ(client.Exchange({0x10, 0x07, 'e', 0x00, 0x20, 0x00, 0x00, 0x00, 0x03}),
            (std::vector<uint8_t>{0x00, 0x0A, 'e', 0x00, 0x20, 0x00, 0x00, 0x00, 0x03, 0x12, 0x34, 0xFF}));
  EXPECT_EQ(again.SignalAndWait(SIGINT), 0);
}

}  // namespace
}  // namespace tarnlink::sim
