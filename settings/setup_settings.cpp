#include "settings/setup_settings.h"

#include <cctype>
#include <climits>

#include "platform/user_store.h"

namespace tarnlink {
namespace {

constexpr UserStoreKey kSetupStore{kSettingsOrganisation, kSettingsApplication, kSettingsSection};

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int ReadInt(const char* name, int fallback) {
  const auto text = ReadUserStoreValue(kSetupStore, name);
  int value = 0;
  return text && ParseStoredInt(*text, value) ? value : fallback;
}

std::string ReadText(const char* name, const std::string& fallback) {
  return ReadUserStoreValue(kSetupStore, name).value_or(fallback);
}

}  // namespace

bool ParseStoredInt(const std::string& text, int& value) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && IsSpace(text[i])) ++i;
  while (end > i && IsSpace(text[end - 1])) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == end) return false;
  // Like the dialog's store, read as a 64-bit number and kept in its low 32 bits.
  unsigned long long magnitude = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    if (magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) return false;
  }
  if (!negative && magnitude > static_cast<unsigned long long>(LLONG_MAX)) return false;
  const long long signedValue =
      negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  value = static_cast<int>(signedValue);
  return true;
}

SetupSettings LoadSetupSettings() {
  const SetupSettings defaults;
  SetupSettings settings;
  settings.speedIndex = ReadInt(kBaudrateKey, defaults.speedIndex);
  settings.portIndex = ReadInt(kComPortKey, defaults.portIndex);
  settings.tarnIp = ReadText(kTarnIpKey, defaults.tarnIp);
  settings.subnet = ReadText(kSubnetKey, defaults.subnet);
  settings.gateway = ReadText(kGatewayKey, defaults.gateway);
  settings.hostIp = ReadText(kHostIpKey, defaults.hostIp);
  settings.configFile = ReadText(kConfigFileKey, defaults.configFile);
  return settings;
}

}  // namespace tarnlink
