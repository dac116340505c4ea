#pragma once
// The per-user configuration folder (XDG_CONFIG_HOME, where the COM device map and the settings
// live) pointed at a folder of the caller's for as long as the scope lives, then put back as it
// was, unset again when it was unset. Whatever opens a COM port by name through a private device
// map, or reads stored settings, holds one so that the operator's own ~/.config stays untouched.
#include <filesystem>
#include <optional>
#include <string>

namespace tarnlink::testing {

class ConfigHomeScope {
 public:
  explicit ConfigHomeScope(const std::filesystem::path& home);
  ~ConfigHomeScope();
  ConfigHomeScope(const ConfigHomeScope&) = delete;
  ConfigHomeScope& operator=(const ConfigHomeScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace tarnlink::testing
