#include "firmware/fw_files.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/user_data_dir.h"
#include "testkit/temp_dir.h"

namespace tarnlink {
namespace {

using testing::TempDir;

// Firmware files in a temporary directory, handed to the look-ups as the tool's directory.
class FwFilesTest : public ::testing::Test {
 protected:
  void Touch(std::initializer_list<const char*> names) {
    for (const char* name : names) dir_.WriteFile(name, "S9030000FC\n");
  }

  TempDir dir_;
};

TEST_F(FwFilesTest, FilePathLiesBesideTheExecutableWithThreeDigits) {
  EXPECT_EQ(FwFilePath(dir_.path(), kFirmwareId, 1), dir_ / "KV7LNKFW.001");
  EXPECT_EQ(FwFilePath(dir_.path(), kFirmwareId, 7), dir_ / "KV7LNKFW.007");
  EXPECT_EQ(FwFilePath(dir_.path(), kFirmwareId, 42), dir_ / "KV7LNKFW.042");
  EXPECT_EQ(FwFilePath(dir_.path(), kFirmwareId, 255), dir_ / "KV7LNKFW.255");
  EXPECT_TRUE(FwFilePath(dir_.path(), kFirmwareId, 0).empty());
  EXPECT_TRUE(FwFilePath(dir_.path(), kFirmwareId, 256).empty());
  EXPECT_TRUE(FwFilePath(dir_.path(), kFirmwareId, 999).empty());
}

// The search counts names in any letter case, so the path handed to the programming sequence must
// name the file that was counted, or Update offers a version it can never open.
TEST_F(FwFilesTest, FilePathNamesTheFileTheSearchFound) {
  const struct {
    std::initializer_list<const char*> names;
    uint16_t version;
    const char* path;
  } cases[] = {
      {{"kv7lnkfw.005"}, 5, "kv7lnkfw.005"},
      {{"Kv7LnKfW.017", "KV7LNKFW.009"}, 17, "Kv7LnKfW.017"},
      {{"kv7lnkfw.005", "KV7LNKFW.005"}, 5, "KV7LNKFW.005"},
      {{"kv7lnkfw.004"}, 5, "KV7LNKFW.005"},  // no file: the name the tool would look for
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    // Names that differ only in letter case are one file on Windows.
    if (c.names.size() > 1 && std::string(c.path) == "KV7LNKFW.005") continue;
#endif
    TempDir dir;
    for (const char* name : c.names) dir.WriteFile(name, "S9030000FC\n");
    EXPECT_EQ(FwFilePath(dir.path(), kFirmwareId, c.version), dir / c.path) << c.path;
    if (FwFindNewest(dir.path(), kFirmwareId) == c.version) {
      EXPECT_TRUE(std::filesystem::exists(FwFilePath(dir.path(), kFirmwareId, c.version))) << c.path;
    }
  }
}

TEST_F(FwFilesTest, FilePathIsNotCutAtTwoHundredSixtyCharacters) {
  std::filesystem::path deep = dir_.path();
  for (int i = 0; i < 12; ++i) deep /= std::string(40, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const std::filesystem::path path = FwFilePath(deep, kFirmwareId, 123);
  EXPECT_GT(path.string().size(), 500u);
  EXPECT_EQ(path, deep / "KV7LNKFW.123");
  dir_.WriteFile(std::filesystem::relative(path, dir_.path()).string(), "x");
  EXPECT_EQ(FwFindNewest(deep, kFirmwareId), 123);
}

// Without a directory the look-ups use the one holding the running executable.
TEST(FwToolDirectory, IsTheDirectoryOfTheRunningExecutable) {
#ifdef _WIN32
  GTEST_SKIP() << "reads /proc/self/exe; the Win32 tests check the executable's path there";
#endif
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(FwToolDirectory(), exe.parent_path());
  EXPECT_EQ(FwFilePath(kFirmwareId, 7), exe.parent_path() / "KV7LNKFW.007");
  EXPECT_EQ(FwFindNewest(kFirmwareId), FwFindNewest(exe.parent_path(), kFirmwareId));
}

TEST(FwVersionFromExt, ThreeDigitsAfterAnyFirstCharacter) {
  const struct {
    const char* extension;
    uint16_t version;
  } cases[] = {
      {".042", 42},  {"x042", 42}, {".000", 0},  {".001", 1}, {".255", 255}, {".300", 300},
      {".999", 999}, {".42", 0},   {".0420", 0}, {".04 ", 0}, {".1a2", 0},   {".bak", 0},
      {"", 0},       {".", 0},     {"....", 0},  {".-12", 0}, {".+12", 0},   {".12/", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FwVersionFromExt(c.extension), c.version) << c.extension;
}

TEST_F(FwFilesTest, NewestVersionAmongTheFilesBesideTheTool) {
  struct Case {
    std::initializer_list<const char*> names;
    uint16_t newest;
  };
  const Case cases[] = {
      {{}, 0},
      {{"KV7LNKFW.005", "KV7LNKFW.012", "KV7LNKFW.bak"}, 12},
      {{"KV7LNKFW.12"}, 0},
      {{"KV7LNKFW.1a2"}, 0},
      {{"KV7LNKFW.12", "KV7LNKFW.1a2"}, 0},
      {{"KV7LNKFW.000"}, 0},
      {{"KV7LNKFW.300"}, 300},
      {{"KV7LNKFW.300", "KV7LNKFW.255"}, 300},
      {{"kv7lnkfw.005"}, 5},  // names match without regard to letter case
      {{"Kv7LnKfW.017", "KV7LNKFW.009"}, 17},
      {{"KV7LNKFW.", "KV7LNKFW.1", "KV7LNKFW.0042", "KV7LNKFW.042.bak"}, 0},
      {{"OTHERFW.200", "KV7LNKFX.200", "KV7LNKFW200", "XKV7LNKFW.200", "KV7LNKFW.0200"}, 0},
      {{"KV7LNKFW.1.2"}, 0},  // the extension runs from the last dot
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    Touch(c.names);
    std::string names;
    for (const char* name : c.names) names += std::string(name) + " ";
    EXPECT_EQ(FwFindNewest(dir_.path(), kFirmwareId), c.newest) << names;
  }
}

TEST_F(FwFilesTest, DirectoryNamedLikeAFirmwareFileCounts) {
  Touch({"KV7LNKFW.005"});
  std::filesystem::create_directory(dir_ / "KV7LNKFW.044");
  EXPECT_EQ(FwFindNewest(dir_.path(), kFirmwareId), 44);
}

TEST_F(FwFilesTest, NoDirectoryGivesNoVersion) {
  EXPECT_EQ(FwFindNewest(dir_ / "missing", kFirmwareId), 0);
  EXPECT_EQ(FwFindNewest({}, kFirmwareId), 0);
  EXPECT_TRUE(FwFilePath({}, kFirmwareId, 5).empty());
}

// The search over the folder beside the tool and the per-user folder: the newest version over
// both, the tool's file on a tie, each folder searched by the same rules (letter case, a matching
// directory, a value above 255 returned with no file), and a missing folder is simply empty.
TEST(FwFindNewestFile, NewestOverBothFoldersAndTheToolsFileOnATie) {
  const struct {
    std::vector<const char*> tool;
    std::vector<const char*> user;  // empty: the per-user folder does not exist
    uint16_t version;
    const char* where;  // "tool", "user" or "" (no file)
    const char* name;
  } cases[] = {
      {{"KV7LNKFW.012"}, {"KV7LNKFW.012"}, 12, "tool", "KV7LNKFW.012"},
      {{"KV7LNKFW.012"}, {"kv7lnkfw.012"}, 12, "tool", "KV7LNKFW.012"},
      {{"kv7lnkfw.012"}, {"KV7LNKFW.012"}, 12, "tool", "kv7lnkfw.012"},
      {{"KV7LNKFW.012"}, {"Kv7LnkFw.013", "KV7LNKFW.bak"}, 13, "user", "Kv7LnkFw.013"},
      {{"KV7LNKFW.020"}, {"KV7LNKFW.013"}, 20, "tool", "KV7LNKFW.020"},
      {{}, {"KV7LNKFW.007"}, 7, "user", "KV7LNKFW.007"},
      {{"KV7LNKFW.007"}, {}, 7, "tool", "KV7LNKFW.007"},
      {{"KV7LNKFW.12"}, {"KV7LNKFW.1a2"}, 0, "", ""},
      {{}, {}, 0, "", ""},
      {{"KV7LNKFW.100"}, {"KV7LNKFW.300"}, 300, "", ""},
  };
  for (const auto& c : cases) {
    TempDir tool;
    TempDir home;
    const std::filesystem::path user = home / "firmware";
    for (const char* name : c.tool) tool.WriteFile(name, "S9030000FC\n");
    if (!c.user.empty()) std::filesystem::create_directory(user);
    for (const char* name : c.user) home.WriteFile(std::string("firmware/") + name, "S9030000FC\n");
    const std::vector<std::filesystem::path> folders{tool.path(), user};
    const FwNewestFile newest = FwFindNewestFile(folders, kFirmwareId);
    const std::string what = std::to_string(c.version) + " " + c.where + " " + c.name;
    EXPECT_EQ(newest.version, c.version) << what;
    const std::string where = c.where;
    const std::filesystem::path expected = where == "tool"   ? tool / c.name
                                           : where == "user" ? user / c.name
                                                             : "";
    EXPECT_EQ(newest.path, expected) << what;
  }
}

TEST(FwFindNewestFile, DirectoryInThePerUserFolderCountsAsBesideTheTool) {
  TempDir tool;
  TempDir user;
  tool.WriteFile("KV7LNKFW.005", "S9030000FC\n");
  std::filesystem::create_directory(user / "KV7LNKFW.044");
  const std::vector<std::filesystem::path> folders{tool.path(), user.path()};
  const FwNewestFile newest = FwFindNewestFile(folders, kFirmwareId);
  EXPECT_EQ(newest.version, 44);
  EXPECT_EQ(newest.path, user / "KV7LNKFW.044");
}

// Where an operator on Linux puts firmware files: $XDG_DATA_HOME/tarnlink/firmware, else
// ~/.local/share/tarnlink/firmware. An XDG_DATA_HOME that is empty or relative is ignored. (On
// Windows these are no absolute paths; its folder is proven by tests/windows.)
#ifndef _WIN32
TEST(UserFirmwareDirectory, FollowsTheXdgDataHomeRules) {
  const struct {
    const char* xdgDataHome;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/data/op", "/home/op", "/data/op/tarnlink/firmware"},
      {"/data/op/", "/home/op", "/data/op/tarnlink/firmware"},
      {"", "/home/op", "/home/op/.local/share/tarnlink/firmware"},
      {"data", "/home/op", "/home/op/.local/share/tarnlink/firmware"},
      {"./share", "/home/op", "/home/op/.local/share/tarnlink/firmware"},
      {"~/share", "/home/op", "/home/op/.local/share/tarnlink/firmware"},
      {"/data/op", "", "/data/op/tarnlink/firmware"},
      {"", "", ""},
      {"relative", "also/relative", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XdgFirmwareDirectory(c.xdgDataHome, c.home).lexically_normal(),
              std::filesystem::path(c.folder).lexically_normal())
        << "XDG_DATA_HOME=" << c.xdgDataHome << " HOME=" << c.home;
  }
}
#endif

}  // namespace
}  // namespace tarnlink
