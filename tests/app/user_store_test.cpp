// The Qt-free reader of the per-user store against the store QSettings writes and reads: every
// value must come back as the dialog's QSettings reads it, so tarnlink-cli sees what the dialog sees.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_store.h"
#include "settings/setup_settings.h"
#include "tests/app/settings_store.h"

namespace tarnlink {
namespace {

using testing::TemporarySettings;

constexpr UserStoreKey kStore{kSettingsOrganisation, kSettingsApplication, kSettingsSection};

// A text value as the dialog has always read it through QSettings: a list joined with ",".
std::optional<std::string> QtText(const char* name) {
  QSettings store(kSettingsOrganisation, kSettingsApplication);
  const QVariant value = store.value(QString(kSettingsSection) + "/" + name);
  if (!value.isValid()) return std::nullopt;
  if (value.userType() == QMetaType::QStringList) return value.toStringList().join(',').toStdString();
  if (!value.canConvert<QString>()) return std::nullopt;
  return value.toString().toStdString();
}

int QtInt(const char* name, int fallback) {
  QSettings store(kSettingsOrganisation, kSettingsApplication);
  bool ok = false;
  const int value = store.value(QString(kSettingsSection) + "/" + name).toInt(&ok);
  return ok ? value : fallback;
}

void WriteRawStore(const TemporarySettings& store, const QByteArray& content) {
  QFile file(store.File());
  ASSERT_TRUE(QDir().mkpath(store.Folder() + "/Korvane"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

// Texts that QSettings escapes, quotes or marks in the file.
constexpr const char* kTexts[] = {
    "127.0.0.9",
    "",
    "  leading and trailing blanks  ",
    "a, b",
    "a,b;c=d",
    "say \"hi\"",
    "back\\slash",
    "tab\there",
    "line\nbreak",
    "@at the start",
    "@@two",
    "@String(x)",
    "@Invalid()",
    "\001control",
    "caf\xc3\xa9 \xe2\x82\xac",
    "1234567890123456789012345678901234567890",
    "#not a comment",
    "[not a section]",
};

TEST(UserStore, TextsWrittenByQSettingsComeBackAsWritten) {
  for (const char* text : kTexts) {
    TemporarySettings store;
    store.Put("ConfigFile", QString::fromUtf8(text));
    EXPECT_EQ(QtText("ConfigFile"), std::optional<std::string>(text)) << "QSettings itself: " << text;
    EXPECT_EQ(ReadUserStoreValue(kStore, "ConfigFile"), std::optional<std::string>(text)) << text;
  }
}

// The other direction: what the store writes, QSettings reads back as written, and so does the
// store itself; a text with a NUL in it too.
TEST(UserStore, TextsWrittenByTheStoreQSettingsReadsAsWritten) {
  std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
  // NUL, and escapes followed by hex digits that must not be read as part of them.
  constexpr char kNul[] = "nul\0inside";
  constexpr char kDigitAfterEscape[] =
      "\\x41 \0"
      "1 then \x01"
      "fa";
  texts.emplace_back(kNul, sizeof kNul - 1);
  texts.emplace_back(kDigitAfterEscape, sizeof kDigitAfterEscape - 1);
  for (const std::string& text : texts) {
    TemporarySettings store;
    SetupSettings settings;
    settings.configFile = text;
    std::string why;
    ASSERT_TRUE(StoreSetupSettings(settings, &why)) << why;
    EXPECT_EQ(store.Get("ConfigFile").toString().toStdString(), text) << text;
    EXPECT_EQ(ReadUserStoreValue(kStore, "ConfigFile"), std::optional<std::string>(text)) << text;
    EXPECT_EQ(store.Get("Baudrate").toInt(), 0);
  }
}

// Storing changes the seven values and nothing else the file holds, wherever QSettings put them.
TEST(UserStore, StoringKeepsWhatElseTheFileHolds) {
  TemporarySettings store;
  store.Put("Baudrate", 3);
  store.Put("Extra", "kept");
  {
    QSettings other(kSettingsOrganisation, kSettingsApplication);
    other.setValue("Other Group/TarnIP", "127.0.0.77");
    other.setValue("TopLevel", 5);
  }
  SetupSettings settings;
  settings.speedIndex = 2;
  settings.hostIp = "127.0.0.78";
  ASSERT_TRUE(StoreSetupSettings(settings));
  EXPECT_EQ(store.Get("Baudrate").toInt(), 2);
  EXPECT_EQ(store.Get("HostIP").toString(), "127.0.0.78");
  EXPECT_EQ(store.Get("Extra").toString(), "kept");
  QSettings other(kSettingsOrganisation, kSettingsApplication);
  EXPECT_EQ(other.value("Other Group/TarnIP").toString(), "127.0.0.77");
  EXPECT_EQ(other.value("TopLevel").toInt(), 5);
  QFile file(store.File());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().count("[Setup%20Revuda-DUZ]"), 1) << "one section, not a second one";
}

TEST(UserStore, HandEditedLinesReadAsQSettingsReadsThem) {
  const char* lines[] = {
      "ConfigFile=plain",
      "ConfigFile =  spaced  ",
      "ConfigFile=\"  quoted  \"",
      "ConfigFile=one;comment",
      "ConfigFile=\"in;quotes\"",
      "ConfigFile=\\x41\\102C\\n",
      "ConfigFile=escaped\\ ",
      "ConfigFile=con\\\ntinued",
      "ConfigFile=@ByteArray(bytes)",
      "ConfigFile=",
      "ConfigFile",
      "ConfigFile=first\nConfigFile=second",
  };
  for (const char* line : lines) {
    TemporarySettings store;
    WriteRawStore(store, QByteArray("[General]\nother=1\n\n[Setup%20Revuda-DUZ]\n") + line + "\n");
    EXPECT_EQ(ReadUserStoreValue(kStore, "ConfigFile"), QtText("ConfigFile")) << line;
  }
}

// A hand-edited value with unquoted commas is a list to QSettings, which loses the blanks around
// the commas; the name the operator wrote ("probe, lab 3.cfg") must come back as written.
TEST(UserStore, HandEditedCommasReadBackAsWritten) {
  const struct {
    const char* line;
    std::optional<std::string> text;
  } cases[] = {
      {"ConfigFile=probe, lab 3.cfg", "probe, lab 3.cfg"},
      {"ConfigFile=  probe, lab 3.cfg  ", "probe, lab 3.cfg"},
      {"ConfigFile=a, b ,c", "a, b ,c"},
      {"ConfigFile=a,b", "a,b"},
      {"ConfigFile=a,\tb", "a,\tb"},
      {"ConfigFile=\"a, b\", c", "a, b, c"},
      {"ConfigFile=@@a, @@b", "@a, @b"},
      {"ConfigFile=x, @Invalid()", std::nullopt},  // a typed item makes the list no text
  };
  for (const auto& c : cases) {
    TemporarySettings store;
    WriteRawStore(store, QByteArray("[Setup%20Revuda-DUZ]\n") + c.line + "\n");
    EXPECT_EQ(ReadUserStoreValue(kStore, "ConfigFile"), c.text) << c.line;
  }
  // Written by QSettings itself, the same name comes back unchanged.
  TemporarySettings store;
  store.Put("ConfigFile", "probe, lab 3.cfg");
  EXPECT_EQ(ReadUserStoreValue(kStore, "ConfigFile"), std::optional<std::string>("probe, lab 3.cfg"));
  EXPECT_EQ(ReadSetupSettings().settings.configFile, "probe, lab 3.cfg");
}

TEST(UserStore, SectionAndKeySpellingsReadAsQSettingsReadsThem) {
  const char* files[] = {
      "[Setup Revuda-DUZ]\nTarnIP=127.0.10.1\n",
      "[Setup%20Revuda-DUZ]\nTarnIP=127.0.10.2\n[Other]\nTarnIP=127.0.10.3\n",
      "[General]\nSetup%20Revuda-DUZ\\TarnIP=127.0.10.4\n",
      "[setup%20revuda-duz]\nTarnIP=127.0.10.5\n",
      "[Setup%20Revuda-DUZ]\ntarnip=127.0.10.6\n",
      "\xEF\xBB\xBF[Setup%20Revuda-DUZ]\r\nTarnIP=127.0.10.7\r\n",
      "; comment\n[Setup%20Revuda-DUZ]\n; TarnIP=127.0.10.8\n",
      "[Setup%20Revuda-DUZ]\nTarnIP=127.0.10.9\n[Setup%20Revuda-DUZ]\nTarnIP=127.0.10.10\n",
  };
  for (const char* content : files) {
    TemporarySettings store;
    WriteRawStore(store, content);
    EXPECT_EQ(ReadUserStoreValue(kStore, "TarnIP"), QtText("TarnIP")) << content;
  }
}

TEST(UserStore, StoredIntegersReadAsTheDialogReadsThem) {
  const char* values[] = {"4",
                          "-1",
                          "+3",
                          " 7 ",
                          "\" 5 \"",
                          "fast",
                          "4,5",
                          "",
                          "0x10",
                          "2147483647",
                          "2147483648",
                          "-2147483648",
                          "4294967300",
                          "9223372036854775807",
                          "9223372036854775808",
                          "-9223372036854775808",
                          "@ByteArray(2)",
                          "@Invalid()"};
  for (const char* value : values) {
    TemporarySettings store;
    WriteRawStore(store, QByteArray("[Setup%20Revuda-DUZ]\nBaudrate=") + value + "\n");
    EXPECT_EQ(ReadSetupSettings().settings.speedIndex, QtInt("Baudrate", 0)) << value;
  }
}

// Without the application's own file QSettings falls back to the organisation's.
TEST(UserStore, OrganisationFileIsTheFallback) {
  TemporarySettings store;
  {
    QSettings organisation(kSettingsOrganisation);
    organisation.setValue(QString(kSettingsSection) + "/HostIP", "127.0.0.44");
  }
  EXPECT_EQ(QtText("HostIP"), std::optional<std::string>("127.0.0.44"));
  EXPECT_EQ(ReadUserStoreValue(kStore, "HostIP"), std::optional<std::string>("127.0.0.44"));
  store.Put("HostIP", "127.0.0.45");
  EXPECT_EQ(ReadUserStoreValue(kStore, "HostIP"), std::optional<std::string>("127.0.0.45"));
  EXPECT_EQ(ReadUserStoreValue(kStore, "Absent"), std::nullopt);
}

}  // namespace
}  // namespace tarnlink
