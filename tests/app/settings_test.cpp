/*
 * Checks how ReadSetupSettings and StoreSetupSettings work with the per-user store, each test
 * inside a TemporarySettings scope so the store lives in a fresh folder. Reading with nothing
 * stored gives the defaults and does not create the file. Stored values come back unchanged and
 * sit under the names the store uses. Values outside the dialog's lists are returned as they are
 * stored, and only a value that is not an integer falls back to the default index 0.
 */
#include "settings/setup_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstdio>

#include "tests/app/settings_store.h"

namespace tarnlink {
namespace {

using testing::TemporarySettings;

TEST(Settings, FreshAccountGivesTheDefaults) {
  TemporarySettings store;
  const SetupSettings s = ReadSetupSettings().settings;
  EXPECT_EQ(s.speedIndex, 0);
  EXPECT_EQ(s.portIndex, 0);
  EXPECT_EQ(s.tarnIp, kFallbackLoaderAddress);
  EXPECT_EQ(s.subnet, "255.255.255.0");
  EXPECT_EQ(s.gateway, "255.255.255.255");
  EXPECT_EQ(s.hostIp, "111.111.111.111");
  EXPECT_EQ(s.configFile, "");
  EXPECT_FALSE(QFile::exists(store.File())) << "reading must not create the store";
}

// This test needs no TemporarySettings because it only inspects the constant.
TEST(Settings, FallbackAddressIsADottedPrivateAddressOfAtMost15Characters) {
  const std::string address = kFallbackLoaderAddress;
  EXPECT_LE(address.size(), 15u);
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  ASSERT_EQ(std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail), 4);
  // a and b need no bound here because the private-range test below only accepts values within 0
  // to 255.
  EXPECT_TRUE(c <= 255 && d <= 255);
  const bool isPrivate = a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
  EXPECT_TRUE(isPrivate) << address;
}

TEST(Settings, StoredValuesComeBackUnchangedUnderTheirNames) {
  TemporarySettings store;
  SetupSettings s;
  s.speedIndex = 4;
  s.portIndex = 5;
  s.tarnIp = "1234567890123456";  // longer than the edit allows: kept as it is
  s.subnet = "255.255.0.0";
  s.gateway = "127.0.0.254";
  s.hostIp = "127.0.0.9";
  s.configFile = "probe/configuration, second.cfg";
  StoreSetupSettings(s);

  // Get reads the raw section, so these lines check the value names themselves, independent of how
  // ReadSetupSettings maps them.
  EXPECT_EQ(store.Get("Baudrate").toInt(), 4);
  EXPECT_EQ(store.Get("ComPort").toInt(), 5);
  EXPECT_EQ(store.Get("TarnIP").toString(), "1234567890123456");
  EXPECT_EQ(store.Get("ConfigFile").toString(), "probe/configuration, second.cfg");

  const SetupSettings back = ReadSetupSettings().settings;
  EXPECT_EQ(back.speedIndex, 4);
  EXPECT_EQ(back.portIndex, 5);
  EXPECT_EQ(back.tarnIp, s.tarnIp);
  EXPECT_EQ(back.subnet, s.subnet);
  EXPECT_EQ(back.gateway, s.gateway);
  EXPECT_EQ(back.hostIp, s.hostIp);
  EXPECT_EQ(back.configFile, s.configFile);
}

// ReadSetupSettings does no range check: index 7, index -1 and an empty address are all returned
// as stored.
TEST(Settings, OutOfListAndUnreadableValues) {
  TemporarySettings store;
  store.Put("Baudrate", 7);
  store.Put("ComPort", -1);
  store.Put("TarnIP", "");
  store.Put("Subnet", "not a number is fine here");
  store.Put("Gateway", QStringList{"a", "b"});  // written as the INI line "a, b"
  {
    // The braces destroy this QSettings before the read, and its destructor writes the value out.
    QSettings raw("Korvane", "Tarnlink");
    raw.setValue("Setup Revuda-DUZ/HostIP", QString("x"));
  }
  SetupSettings s = ReadSetupSettings().settings;
  EXPECT_EQ(s.speedIndex, 7);
  EXPECT_EQ(s.portIndex, -1);
  EXPECT_EQ(s.tarnIp, "");  // present though empty: no default
  EXPECT_EQ(s.subnet, "not a number is fine here");
  EXPECT_EQ(s.gateway, "a, b");  // read back as the line stands, blanks kept
  EXPECT_EQ(s.hostIp, "x");

  store.Put("Baudrate", "fast");  // not an integer: the default
  // "fast" has no integer reading, so the index falls back to 0, the same as when nothing is
  // stored.
  EXPECT_EQ(ReadSetupSettings().settings.speedIndex, 0);
}

}  // namespace
}  // namespace tarnlink
