// Whatever arrives, the simulated probe neither crashes nor stops serving.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "link/envelope.h"
#include "tests/sim/raw_client.h"
#include "tests/support/sim_fixture.h"

namespace tarnlink::sim {
namespace {

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t maxLength) {
  std::vector<uint8_t> bytes(rng() % (maxLength + 1));
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  // Often a well-formed header, so the loader itself sees the garbage too.
  if (bytes.size() >= 2 && rng() % 2) {
    bytes[0] = static_cast<uint8_t>((bytes[0] & 0xC0) | 0x10 | ((bytes.size() - 2) >> 8 & 7));
    bytes[1] = static_cast<uint8_t>(bytes.size() - 2);
  }
  return bytes;
}

TEST(SimGarbage, RandomDatagramsLeaveItServing) {
  ProbeConfig config;
  config.protectLoaderSectors = false;
  testing::SimOnLoopback sim(config);
  RawUdpClient client(sim.address(), 2001);
  std::mt19937 rng(2024);
  for (int i = 0; i < 3000; ++i) client.Send(RandomBytes(rng, i % 10 == 0 ? 2100 : 12));
  while (!client.Receive(200).empty()) {
  }
  sim->ResetLoader();  // the garbage may well have held a 'q'
  EXPECT_EQ(client.Exchange({0x00, 0x01, 0x01}).size(), 3u);
  EXPECT_EQ(client.Exchange({0x10, 0x01, 'd'}).size(), 23u);
}

TEST(SimGarbage, RandomLineBytesLeaveItServing) {
  testing::SimOnPty sim({}, 0);
  const int fd = ::open(sim.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios settings{};
  ::tcgetattr(fd, &settings);
  ::cfmakeraw(&settings);
  ::cfsetspeed(&settings, B9600);
  ::tcsetattr(fd, TCSANOW, &settings);
  std::mt19937 rng(77);
  for (int i = 0; i < 300; ++i) {
    auto bytes = RandomBytes(rng, 40);
    if (rng() % 3 == 0) bytes = EncodeEnvelope(bytes);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ::usleep(300'000);
  sim->ResetLoader();
  ::tcflush(fd, TCIOFLUSH);
  const auto sync = EncodeEnvelope(std::vector<uint8_t>{0x00, 0x01, 0x01});
  // A frame cut off by the garbage ends at the next DLE ETX; the sync after it is heard.
  const uint8_t end[] = {0x10, 0x03, 0x00};
  ASSERT_EQ(::write(fd, end, sizeof end), 3);
  ASSERT_EQ(::write(fd, sync.data(), sync.size()), static_cast<ssize_t>(sync.size()));
  std::vector<uint8_t> got;
  pollfd p{fd, POLLIN, 0};
  while (got.size() < sync.size() && ::poll(&p, 1, 2000) == 1) {
    uint8_t buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  EXPECT_EQ(got, sync);
  ::close(fd);
}

}  // namespace
}  // namespace tarnlink::sim
