// Whatever lies where the settings file belongs, reading the settings gives seven values and
// never throws: a file that cannot be used gives the defaults and one line naming it and why; a
// value that cannot be used gives its own default and a line. Both front ends read through this.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/setup_settings.h"
#include "tests/app/settings_store.h"

namespace tarnlink {
namespace {

using testing::TemporarySettings;
namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  QFile file(QString::fromStdString(path.string()));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

const std::string kSection = "[Setup%20Revuda-DUZ]\n";

struct FileCase {
  const char* what;
  std::function<void(const fs::path& file)> make;  // makes what lies at the settings file's path
  std::vector<std::string> says;                   // one note each, in order; empty: none
  std::function<void(SetupSettings&)> expected = [](SetupSettings&) {};  // from the defaults
};

std::vector<FileCase> FileCases() {
  return {
      {"missing", [](const fs::path&) {}, {}},
      {"empty", [](const fs::path& f) { WriteBytes(f, ""); }, {}},
      {"a directory", [](const fs::path& f) { fs::create_directory(f); }, {"not read: it is a directory"}},
      {"unreadable (every read fails)",
       [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); },
       {"not read: it cannot be read: Input/output error"}},
      {"a device",
       [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       {"not read: it is not a regular file"}},
      {"a pipe without a writer",
       [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
       {"not read: it is not a regular file"}},
      {"binary",
       [](const fs::path& f) { WriteBytes(f, kSection + "Baudrate=4\n" + std::string("\0\x01\xfe", 3)); },
       {"not read: it holds binary data"}},
      {"huge",
       [](const fs::path& f) {
         WriteBytes(f, kSection + "Baudrate=4\n");
         fs::resize_file(f, uintmax_t{4} << 30);  // sparse: nothing of it is ever read
       },
       {"not read: it is larger than 1 MiB"}},
      {"a link loop",
       [](const fs::path& f) { fs::create_symlink(f.filename(), f); },
       {"not read: it cannot be opened: Too many levels of symbolic links"}},
      {"invalid UTF-8",
       [](const fs::path& f) { WriteBytes(f, kSection + "TarnIP=127.0.0.\xff\nSubnet=255.0.0.0\n"); },
       {": TarnIP is no UTF-8 text; its default is used"},
       [](SetupSettings& s) { s.subnet = "255.0.0.0"; }},
      {"values out of range",
       [](const fs::path& f) {
         WriteBytes(f, kSection + "Baudrate=99999999999999999999\nComPort=25\nHostIP=x\n");
       },
       {": Baudrate is no whole number within 64 bits; its default is used"},
       [](SetupSettings& s) {
         s.portIndex = 25;  // outside the Port list, kept: the front ends refuse it when it is used
         s.hostIp = "x";
       }},
  };
}

TEST(SettingsFile, AnythingAtTheFilesPlaceGivesValuesAndSaysWhatItDid) {
  for (const FileCase& c : FileCases()) {
    TemporarySettings store;
    const fs::path file = store.File().toStdString();
    fs::create_directories(file.parent_path());
    c.make(file);
    SettingsRead read;
    EXPECT_NO_THROW(read = ReadSetupSettings()) << c.what;
    SetupSettings expected;
    c.expected(expected);
    const SetupSettings& got = read.settings;
    EXPECT_EQ(got.speedIndex, expected.speedIndex) << c.what;
    EXPECT_EQ(got.portIndex, expected.portIndex) << c.what;
    EXPECT_EQ(got.tarnIp, expected.tarnIp) << c.what;
    EXPECT_EQ(got.subnet, expected.subnet) << c.what;
    EXPECT_EQ(got.hostIp, expected.hostIp) << c.what;
    ASSERT_EQ(read.notes.size(), c.says.size()) << c.what << ": " << ::testing::PrintToString(read.notes);
    for (size_t n = 0; n < c.says.size(); ++n) {
      EXPECT_EQ(read.notes[n].rfind("settings in " + file.string(), 0), 0u)
          << c.what << ": " << read.notes[n];
      EXPECT_NE(read.notes[n].find(c.says[n]), std::string::npos) << c.what << ": " << read.notes[n];
    }
  }
}

// The front ends write each note as one line of their own on standard error.
TEST(SettingsFile, NotesGoOutAsOneLineEachUnderTheProgramsName) {
  TemporarySettings store;
  const fs::path file = store.File().toStdString();
  fs::create_directories(file);
  std::ostringstream err;
  const SetupSettings settings = LoadSetupSettings(err, "tarnlink-cli");
  EXPECT_EQ(settings.tarnIp, kFallbackLoaderAddress);
  EXPECT_EQ(err.str(), "tarnlink-cli: settings in " + file.string() +
                           " not read: it is a directory; the defaults are used\n");
}

// A file that cannot be used is no reason to lose the operator's OK: a regular file whose
// content is no settings file is replaced, while a directory is left alone and the failure said.
TEST(SettingsFile, StoringOverWhatCannotBeRead) {
  SetupSettings settings;
  settings.portIndex = 3;
  {
    TemporarySettings store;
    const fs::path file = store.File().toStdString();
    fs::create_directories(file.parent_path());
    WriteBytes(file, std::string("\0\0binary", 8));
    std::string why;
    EXPECT_TRUE(StoreSetupSettings(settings, &why)) << why;
    EXPECT_EQ(ReadSetupSettings().settings.portIndex, 3);
    EXPECT_EQ(store.Get("ComPort").toInt(), 3);
  }
  {
    TemporarySettings store;
    const fs::path file = store.File().toStdString();
    fs::create_directories(file);
    std::string why;
    EXPECT_FALSE(StoreSetupSettings(settings, &why));
    EXPECT_EQ(why, file.string() + " is a directory");
    EXPECT_TRUE(fs::is_directory(file));
  }
}

}  // namespace
}  // namespace tarnlink
