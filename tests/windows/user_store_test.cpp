// The dialog's settings read from the registry without Qt: numbers as QSettings reads them back,
// texts as stored, and nothing for what is absent.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/user_store.h"

namespace tarnlink {
namespace {

// A key of its own under HKCU\Software, removed again afterwards.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    organisation_ = "KorvaneTest" + std::to_string(GetCurrentProcessId());
    keyPath_ = L"Software\\" + std::wstring(organisation_.begin(), organisation_.end());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (keyPath_ + L"\\Tarnlink\\Setup Revuda-DUZ").c_str(), 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    if (key_) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str());
  }

  void SetDword(const wchar_t* name, DWORD value) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
  }
  // bytes of UTF-16 text, written exactly as given (with or without its terminating zero).
  void SetRaw(const wchar_t* name, DWORD type, const void* bytes, DWORD size) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(bytes), size), ERROR_SUCCESS);
  }
  void SetText(const wchar_t* name, const std::wstring& text) {
    SetRaw(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  std::optional<std::string> Read(std::string_view name, std::string_view group = "Setup Revuda-DUZ") {
    return ReadUserStoreValue({organisation_, "Tarnlink", group}, name);
  }

  std::string organisation_;
  std::wstring keyPath_;
  HKEY key_ = nullptr;
};

TEST_F(RegistryStore, ValuesAsTheDialogReadsThemBack) {
  SetDword(L"Baudrate", 4);
  SetDword(L"ComPort", 0xFFFFFFFFu);  // a list without a selection was stored as -1
  SetText(L"TarnIP", L"127.0.10.5");
  SetText(L"ConfigFile", L"pr\u00fcfstand-\u03a9\u6d4b.cfg");
  SetText(L"Subnet", L"");
  const wchar_t unterminated[] = {L'1', L'.', L'2'};
  SetRaw(L"Gateway", REG_SZ, unterminated, sizeof unterminated);
  const wchar_t twoZeros[] = {L'a', L'b', L'\0', L'\0'};
  SetRaw(L"HostIP", REG_SZ, twoZeros, sizeof twoZeros);
  const uint8_t blob[] = {1, 2, 3, 4};
  SetRaw(L"Blob", REG_BINARY, blob, sizeof blob);
  const uint16_t shortNumber = 7;
  SetRaw(L"ShortNumber", REG_DWORD, &shortNumber, sizeof shortNumber);

  const struct {
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"Baudrate", "4"},
      {"ComPort", "-1"},
      {"TarnIP", "127.0.10.5"},
      {"ConfigFile",
       "pr\xC3\xBC"
       "fstand-\xCE\xA9\xE6\xB5\x8B.cfg"},
      {"Subnet", ""},
      {"Gateway", "1.2"},
      {"HostIP", "ab"},
      {"Blob", std::nullopt},
      {"ShortNumber", std::nullopt},
      {"Absent", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.name), c.expected) << c.name;
}

// What the dialog stores reads back as it was, also a text that QSettings marks with '@'; the values
// are REG_DWORD and REG_SZ as the dialog's earlier versions left them.
TEST_F(RegistryStore, WrittenValuesReadBackAndKeepTheirRegistryTypes) {
  const UserStoreKey key{organisation_, "Tarnlink", "Setup Revuda-DUZ"};
  const UserStoreEntry entries[] = {{"Baudrate", 4, {}},
                                    {"ComPort", -1, {}},
                                    {"TarnIP", std::nullopt, "127.0.10.6"},
                                    {"ConfigFile", std::nullopt, "@at \xc3\xbc.cfg"}};
  std::string why;
  ASSERT_TRUE(WriteUserStoreGroup(key, entries, why)) << why;
  EXPECT_EQ(Read("Baudrate"), "4");
  EXPECT_EQ(Read("ComPort"), "-1");
  EXPECT_EQ(Read("TarnIP"), "127.0.10.6");
  EXPECT_EQ(Read("ConfigFile"), "@at \xc3\xbc.cfg");
  DWORD type = 0;
  wchar_t text[64] = {};
  DWORD size = sizeof text;
  const std::wstring group = keyPath_ + L"\\Tarnlink\\Setup Revuda-DUZ";
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, group.c_str(), L"ConfigFile", RRF_RT_ANY, &type, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(text), L"@@at \u00fc.cfg");
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, group.c_str(), L"ComPort", RRF_RT_ANY, &type, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
}

// Reading never creates the keys: an absent group stays absent.
TEST_F(RegistryStore, AbsentGroupGivesNothingAndStaysAbsent) {
  EXPECT_EQ(Read("Baudrate", "Other Group"), std::nullopt);
  HKEY probe = nullptr;
  EXPECT_NE(
      RegOpenKeyExW(HKEY_CURRENT_USER, (keyPath_ + L"\\Tarnlink\\Other Group").c_str(), 0, KEY_READ, &probe),
      ERROR_SUCCESS);
  if (probe) RegCloseKey(probe);
}

// The values that scripts/test-windows wrote with "wine reg add" into the real key, as an operator's
// dialog would have left them. Skipped unless the script says it wrote them.
TEST(RegistryStoreFromRegAdd, DialogKeyReadsBack) {
  if (std::getenv("TARNLINK_REG_WRITTEN") == nullptr)
    GTEST_SKIP() << "runs after scripts/test-windows' reg add";
  const UserStoreKey key{"Korvane", "Tarnlink", "Setup Revuda-DUZ"};
  EXPECT_EQ(ReadUserStoreValue(key, "Baudrate"), "4");
  EXPECT_EQ(ReadUserStoreValue(key, "ComPort"), "5");
  EXPECT_EQ(ReadUserStoreValue(key, "TarnIP"), "127.0.0.3");
  EXPECT_EQ(ReadUserStoreValue(key, "Subnet"), "255.255.0.0");
  EXPECT_EQ(ReadUserStoreValue(key, "Gateway"), "255.255.255.255");
  EXPECT_EQ(ReadUserStoreValue(key, "HostIP"), "111.111.111.111");
  EXPECT_EQ(ReadUserStoreValue(key, "ConfigFile"), "config file with spaces.cfg");
}

}  // namespace
}  // namespace tarnlink
