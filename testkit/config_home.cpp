/*
 * Saves XDG_CONFIG_HOME on construction and points it at home. On destruction it restores the
 * saved value, or unsets the variable when it was unset before.
 */
#include "testkit/config_home.h"

#include <cstdlib>

namespace tarnlink::testing {

ConfigHomeScope::ConfigHomeScope(const std::filesystem::path& home) {
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
}

ConfigHomeScope::~ConfigHomeScope() {
  if (saved_) {
    ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace tarnlink::testing
