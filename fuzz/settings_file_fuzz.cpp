// The settings file's contents, whatever they are, through the reader both front ends share: it
// never throws, each note is one line, every text it gives is UTF-8, and what the dialog would
// store from it reads back the same, without a note.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "fuzz/harness.h"
#include "fuzz/harness_list.h"
#include "platform/stored_text.h"
#include "settings/setup_settings.h"
#include "testkit/config_home.h"
#include "testkit/temp_dir.h"

namespace tarnlink::fuzz {
namespace {

// One config home for the whole run, in memory where the system has a tmpfs: every input is
// stored once, and storing syncs the file to its disk.
class FuzzHome {
 public:
  FuzzHome() {
    char pattern[] = "/dev/shm/tarnlink-fuzz-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      path_ = pattern;
    } else {
      fallback_ = std::make_unique<testing::TempDir>();
      path_ = fallback_->path();
    }
    std::filesystem::create_directory(path_ / "Korvane");
  }
  ~FuzzHome() {
    std::error_code ignored;
    if (!fallback_) std::filesystem::remove_all(path_, ignored);
  }
  FuzzHome(const FuzzHome&) = delete;
  FuzzHome& operator=(const FuzzHome&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::unique_ptr<testing::TempDir> fallback_;
  std::filesystem::path path_;
};

bool OneLine(const std::string& note) { return note.find_first_of("\r\n") == std::string::npos; }

bool Same(const SetupSettings& a, const SetupSettings& b) {
  return a.speedIndex == b.speedIndex && a.portIndex == b.portIndex && a.tarnIp == b.tarnIp &&
         a.subnet == b.subnet && a.gateway == b.gateway && a.hostIp == b.hostIp &&
         a.configFile == b.configFile;
}

}  // namespace

void FuzzSettingsFile(const uint8_t* data, size_t size) {
  static const FuzzHome home;
  const testing::ConfigHomeScope scope(home.path());
  {
    std::ofstream file(home.path() / "Korvane/Tarnlink.conf", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(file.flush().good());
  }

  const SettingsRead read = ReadSetupSettings();
  for (const std::string& note : read.notes) FUZZ_CHECK(OneLine(note));
  const SetupSettings& s = read.settings;
  for (const std::string* text : {&s.tarnIp, &s.subnet, &s.gateway, &s.hostIp, &s.configFile})
    FUZZ_CHECK(IsUtf8(*text));

  // Stored with one value changed, so that a store that loses the group shows even when the file
  // held only defaults.
  SetupSettings stored = s;
  stored.portIndex ^= 1;
  std::string why;
  FUZZ_CHECK(StoreSetupSettings(stored, &why));
  const SettingsRead back = ReadSetupSettings();
  FUZZ_CHECK(back.notes.empty());
  FUZZ_CHECK(Same(back.settings, stored));
}

}  // namespace tarnlink::fuzz
