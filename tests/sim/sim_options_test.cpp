/*
 * Checks ParseSimOptions and SimHelpText. It covers the defaults with no arguments, each option's
 * path into SimOptions, its ProbeConfig and the Faults inside it, and the refusal of malformed
 * arguments with a non-empty reason. It also checks that the help text mentions each option.
 * Options are given either as a separate value or joined with '='.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

namespace tarnlink::sim {
namespace {

// Parses arguments that must be accepted. A refusal fails the calling test and shows the parser's
// reason, but still returns the partly filled options.
SimOptions Parse(const std::vector<std::string>& args) {
  SimOptions options;
  std::string error;
  EXPECT_TRUE(ParseSimOptions(args, &options, &error)) << error;
  return options;
}

TEST(SimOptions, DefaultsServeUdpOnTheFirstLoopbackAddress) {
  const SimOptions o = Parse({});
  EXPECT_TRUE(o.udp);
  EXPECT_FALSE(o.pty);
  EXPECT_EQ(o.udpAddress, "127.0.0.1");
  EXPECT_EQ(o.udpPort, 2001);
  EXPECT_EQ(std::string(o.config.probeBytes.begin(), o.config.probeBytes.end()), "12345678");
}

TEST(SimOptions, EveryOptionReachesTheConfiguration) {
  // Mixes "--udp=address:port" and "--delay=h=5" with separate-value options. It passes --com
  // without --pty.
  const SimOptions o = Parse({"--udp=127.0.0.2:2101",
                              "--com",
                              "3",
                              "--speed",
                              "19200",
                              "--answer-speed",
                              "38400",
                              "--serial",
                              "ABCDEFGH",
                              "--loader-version",
                              "0x65",
                              "--firmware-version",
                              "7",
                              "--boot-code-bytes",
                              "0x511",
                              "--loader-words",
                              "0xFFFFFFFF",
                              "--probe-bytes",
                              "0102030405060708",
                              "--flash",
                              "/tmp/x.flash",
                              "--reset-after-ms",
                              "500",
                              "--allow-loader-erase",
                              "--verbose",
                              "--seed",
                              "9",
                              "--drop-requests",
                              "0.1",
                              "--drop-replies",
                              "0.2",
                              "--corrupt-bytes",
                              "0.001",
                              "--stale-sequence",
                              "0.3",
                              "--wrong-length",
                              "0.4",
                              "--notices",
                              "1",
                              "--reply-delay-ms",
                              "250",
                              "--echo-r",
                              "--short-identity",
                              "--erase-fail",
                              "0x2000,0x100000",
                              "--erase-fail",
                              "0x4000",
                              "--program-fail",
                              "0x100400",
                              "--delay",
                              "g=800",
                              "--delay=h=5",
                              "--pace-line",
                              "--stop-after",
                              "12"});
  const ProbeConfig& c = o.config;
  const Faults& f = c.faults;
  // pty is true although only --com was given, so naming a COM number turns on the pty as well.
  EXPECT_TRUE(o.udp && o.pty);
  EXPECT_EQ(o.udpAddress, "127.0.0.2");
  EXPECT_EQ(o.udpPort, 2101);
  EXPECT_EQ(o.comNumber, 3);
  EXPECT_EQ(c.startSpeedBps, 19200u);
  EXPECT_EQ(c.answeredSpeedBps, 38400u);
  EXPECT_EQ(c.serialNumber, "ABCDEFGH");
  // "0x65" is read as hexadecimal, giving 101; decimal "7" is accepted for the firmware version.
  EXPECT_EQ(c.loaderVersion, 101);
  EXPECT_EQ(c.firmwareVersion, 7);
  EXPECT_EQ(c.bootCodeBytes, 0x511u);
  // 0xFFFFFFFF, the largest 32-bit value, is still accepted; one more is refused in the bad list
  // below.
  EXPECT_EQ(c.loaderWordCount, 0xFFFFFFFFu);
  // Sixteen hex digits become eight bytes, two digits per byte.
  EXPECT_EQ(c.probeBytes, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(c.flashFile, "/tmp/x.flash");
  EXPECT_EQ(c.resetAfterQuitMs, 500u);
  // --allow-loader-erase turns the sector protection off rather than setting a flag of its own.
  EXPECT_FALSE(c.protectLoaderSectors);
  EXPECT_TRUE(c.verbose);
  EXPECT_EQ(f.seed, 9u);
  EXPECT_DOUBLE_EQ(f.dropRequests, 0.1);
  EXPECT_DOUBLE_EQ(f.dropReplies, 0.2);
  EXPECT_DOUBLE_EQ(f.corruptBytes, 0.001);
  EXPECT_DOUBLE_EQ(f.staleSequence, 0.3);
  EXPECT_DOUBLE_EQ(f.wrongLength, 0.4);
  // "1" for --notices is read as the rate 1.0, the same kind of number as the other fault rates.
  EXPECT_DOUBLE_EQ(f.notices, 1.0);
  EXPECT_EQ(f.replyDelayMs, 250u);
  EXPECT_TRUE(f.echoR && f.shortIdentity && f.paceLine);
  // Two --erase-fail options, one with a comma list, merge into one sorted set of three addresses.
  EXPECT_EQ(f.eraseFailAt, (std::set<uint32_t>{0x2000, 0x4000, 0x100000}));
  EXPECT_EQ(f.programFailAt, (std::set<uint32_t>{0x100400}));
  // Each --delay gives one command letter and a time in milliseconds. The separate and '=' forms
  // fill the same map.
  EXPECT_EQ(f.commandDelayMs, (std::map<char, uint32_t>{{'g', 800}, {'h', 5}}));
  EXPECT_EQ(f.stopAfterRequests, 12);
}

TEST(SimOptions, BadArgumentsAreRefusedWithAReason) {
  const std::vector<std::vector<std::string>> bad{
      {"--udp", "0.0.0.0"},
      {"--udp", "192.0.2.7"},
      {"--udp", "localhost"},
      {"--udp", "127.0.0.1:0"},
      {"--udp", "127.0.0.1:70000"},
      {"--serial", "1234567"},
      {"--drop-replies", "1.5"},
      {"--notices", "x"},
      {"--speed", "96OO"},
      {"--delay", "g800"},
      {"--probe-bytes", "0102"},
      {"--erase-fail", "0x2000,"},
      {"--loader-words", "0x100000000"},
      {"--flash"},
      {"--frobnicate"},
      {"--verbose=1"},
  };
  // A fresh SimOptions per case keeps an earlier partial parse from affecting the next.
  for (const auto& args : bad) {
    SimOptions o;
    std::string error;
    // Only the first argument is shown on failure, which is enough to tell the cases apart.
    EXPECT_FALSE(ParseSimOptions(args, &o, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

// The list holds each option accepted above plus --pty and --help.
TEST(SimOptions, HelpNamesEveryOption) {
  const std::string help = SimHelpText();
  for (const char* name : {"--udp",
                           "--pty",
                           "--com",
                           "--speed",
                           "--answer-speed",
                           "--serial",
                           "--loader-version",
                           "--firmware-version",
                           "--boot-code-bytes",
                           "--loader-words",
                           "--probe-bytes",
                           "--flash",
                           "--reset-after-ms",
                           "--allow-loader-erase",
                           "--verbose",
                           "--seed",
                           "--drop-requests",
                           "--drop-replies",
                           "--corrupt-bytes",
                           "--stale-sequence",
                           "--wrong-length",
                           "--notices",
                           "--reply-delay-ms",
                           "--echo-r",
                           "--short-identity",
                           "--erase-fail",
                           "--program-fail",
                           "--delay",
                           "--pace-line",
                           "--stop-after",
                           "--help"}) {
    // A plain substring search, so this only proves each name appears somewhere in the text.
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tarnlink::sim
