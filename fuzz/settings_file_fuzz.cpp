// The settings file's contents, whatever they are, through the reader both front ends share: it
// never throws, each note is one line, every text it gives is UTF-8, and what the dialog would
// store from it reads back the same, without a note.
#include <string>

#include "fuzz/harness.h"
#include "fuzz/harness_list.h"
#include "platform/stored_text.h"
#include "settings/setup_settings.h"
#include "testkit/config_home.h"
#include "testkit/temp_dir.h"

namespace tarnlink::fuzz {
namespace {

bool OneLine(const std::string& note) { return note.find_first_of("\r\n") == std::string::npos; }

bool Same(const SetupSettings& a, const SetupSettings& b) {
  return a.speedIndex == b.speedIndex && a.portIndex == b.portIndex && a.tarnIp == b.tarnIp &&
         a.subnet == b.subnet && a.gateway == b.gateway && a.hostIp == b.hostIp &&
         a.configFile == b.configFile;
}

}  // namespace

void FuzzSettingsFile(const uint8_t* data, size_t size) {
  const testing::TempDir home;
  const testing::ConfigHomeScope scope(home.path());
  std::filesystem::create_directory(home / "Korvane");
  home.WriteFile("Korvane/Tarnlink.conf", std::string_view(reinterpret_cast<const char*>(data), size));

  const SettingsRead read = ReadSetupSettings();
  for (const std::string& note : read.notes) FUZZ_CHECK(OneLine(note));
  const SetupSettings& s = read.settings;
  for (const std::string* text : {&s.tarnIp, &s.subnet, &s.gateway, &s.hostIp, &s.configFile})
    FUZZ_CHECK(IsUtf8(*text));

  std::string why;
  FUZZ_CHECK(StoreSetupSettings(s, &why));
  const SettingsRead back = ReadSetupSettings();
  FUZZ_CHECK(back.notes.empty());
  FUZZ_CHECK(Same(back.settings, s));
}

}  // namespace tarnlink::fuzz
