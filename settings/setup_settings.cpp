/*
 * Reads and writes the seven setup values through the per-user store, turning every unusable place
 * or value into its default plus a one-line note. ReadSetupSettings takes a single group read,
 * first notes each place the store could not read, then pulls every value through SettingsReader,
 * which falls back silently when a value is absent and with a note when it is present but
 * unusable. LoadSetupSettings prints those notes, and StoreSetupSettings writes all seven values
 * in a fixed order and flattens the store's reason to one line.
 */
#include "settings/setup_settings.h"

#include <cctype>
#include <climits>
#include <optional>
#include <ostream>

#include "platform/stored_text.h"
#include "platform/user_store.h"

namespace tarnlink {
namespace {

// Reading and writing both use this one key, so a written value is read back under the same
// organisation, application and section.
constexpr UserStoreKey kSetupStore{kSettingsOrganisation, kSettingsApplication, kSettingsSection};

// The cast keeps bytes above 0x7F from reaching isspace as negative values.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A note is one line, whatever the place's name holds.
std::string OneLine(std::string text) {
  // Control characters and DEL become '?', so a place name holding a newline cannot split a note;
  // bytes from 0x80 up are kept, leaving UTF-8 names readable.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// Reads the values of one group read, noting each one that takes its default though present.
class SettingsReader {
 public:
  // Holds references only: the read and the notes vector must outlive the reader, as they do in
  // ReadSetupSettings, where all three are locals.
  explicit SettingsReader(const UserStoreRead& read, std::vector<std::string>& notes)
      : read_(read), notes_(notes) {}

  // An absent value gives the fallback without a note; a present one that ParseStoredInt rejects,
  // such as "12a", gives the fallback and a note.
  int Int(const char* name, int fallback) {
    const UserStoreValue* value = Find(name);
    int number = 0;
    if (value == nullptr) return fallback;
    if (ParseStoredInt(value->text, number)) return number;
    Note(*value, name, "is no whole number within 64 bits");
    return fallback;
  }

  // A valid UTF-8 value is returned unchanged, surrounding spaces included; anything else gives
  // the fallback and a note.
  std::string Text(const char* name, const std::string& fallback) {
    const UserStoreValue* value = Find(name);
    if (value == nullptr) return fallback;
    if (IsUtf8(value->text)) return value->text;
    Note(*value, name, "is no UTF-8 text");
    return fallback;
  }

 private:
  // The returned pointer points into read_.values and is valid only while that read lives.
  const UserStoreValue* Find(const char* name) const {
    const auto found = read_.values.find(name);
    return found == read_.values.end() ? nullptr : &found->second;
  }

  // Yields, for example, "settings in <place>: ComPort is no whole number within 64 bits; its
  // default is used".
  void Note(const UserStoreValue& value, const char* name, const char* why) {
    notes_.push_back(
        OneLine("settings in " + value.place + ": " + name + " " + why + "; its default is used"));
  }

  const UserStoreRead& read_;
  std::vector<std::string>& notes_;
};

}  // namespace

// Trims spaces at both ends, accepts one optional sign, then needs at least one decimal digit and
// nothing else.
bool ParseStoredInt(const std::string& text, int& value) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && IsSpace(text[i])) ++i;
  while (end > i && IsSpace(text[end - 1])) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text, only spaces, or a lone sign is rejected.
  if (i == end) return false;
  // Like the dialog's store, read as a 64-bit number and kept in its low 32 bits.
  unsigned long long magnitude = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    if (magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) return false;
  }
  // A positive magnitude of exactly 2^63 is rejected, while a negative one is kept and becomes
  // LLONG_MIN.
  if (!negative && magnitude > static_cast<unsigned long long>(LLONG_MAX)) return false;
  // Negating in unsigned arithmetic before the conversion lets a magnitude of 2^63 give LLONG_MIN
  // without a signed overflow.
  const long long signedValue =
      negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  // The conversion keeps the low 32 bits: "4294967297" gives 1 and "-1" stays -1.
  value = static_cast<int>(signedValue);
  return true;
}

SettingsRead ReadSetupSettings() {
  const UserStoreRead read = ReadUserStoreGroup(kSetupStore);
  // The defaults come from SetupSettings' member initialisers.
  const SetupSettings defaults;
  SettingsRead result;
  // Notes on unreadable places come first, then notes on single values, in the order of the reads
  // below.
  for (const UserStoreProblem& problem : read.problems)
    result.notes.push_back(
        OneLine("settings in " + problem.place + " not read: it " + problem.why + "; the defaults are used"));
  SettingsReader reader(read, result.notes);
  SetupSettings& settings = result.settings;
  settings.speedIndex = reader.Int(kBaudrateKey, defaults.speedIndex);
  settings.portIndex = reader.Int(kComPortKey, defaults.portIndex);
  settings.tarnIp = reader.Text(kTarnIpKey, defaults.tarnIp);
  settings.subnet = reader.Text(kSubnetKey, defaults.subnet);
  settings.gateway = reader.Text(kGatewayKey, defaults.gateway);
  settings.hostIp = reader.Text(kHostIpKey, defaults.hostIp);
  settings.configFile = reader.Text(kConfigFileKey, defaults.configFile);
  return result;
}

// Each note goes out as "<program>: <note>"; the settings are returned whether or not there were
// notes.
SetupSettings LoadSetupSettings(std::ostream& err, std::string_view program) {
  SettingsRead read = ReadSetupSettings();
  for (const std::string& note : read.notes) err << program << ": " << note << '\n';
  return std::move(read.settings);
}

// The two indices are given as numbers and the five texts as text.
bool StoreSetupSettings(const SetupSettings& settings, std::string* why) {
  // In the order in which the dialog has always written them.
  const UserStoreEntry entries[] = {
      {kBaudrateKey, settings.speedIndex, {}},
      {kComPortKey, settings.portIndex, {}},
      {kTarnIpKey, std::nullopt, settings.tarnIp},
      {kSubnetKey, std::nullopt, settings.subnet},
      {kGatewayKey, std::nullopt, settings.gateway},
      {kHostIpKey, std::nullopt, settings.hostIp},
      {kConfigFileKey, std::nullopt, settings.configFile},
  };
  std::string reason;
  const bool stored = WriteUserStoreGroup(kSetupStore, entries, reason);
  // why is filled whether or not the write succeeded.
  if (why != nullptr) *why = OneLine(reason);
  return stored;
}

}  // namespace tarnlink
