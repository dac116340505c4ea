#pragma once
// The operator's persisted choices: the channel (Port and Speed list indices) and the five network
// setup texts, kept per user under "Korvane" / "Tarnlink", section "Setup Revuda-DUZ". On Linux
// that is ~/.config/Korvane/Tarnlink.conf (or $XDG_CONFIG_HOME/...); on Windows the registry key
// HKEY_CURRENT_USER\Software\Korvane\Tarnlink\Setup Revuda-DUZ.
//
// Reading and writing need no Qt: the dialog and the command-line tool share the reader, and only
// the dialog writes. Whatever the store holds, reading gives seven values and never throws: a
// place that cannot be read, and a value that cannot be used, give defaults and a note saying so.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tarnlink {

// The loader's address of last resort: Connect turns to it after six failed attempts on the
// network, and a fresh account starts with it in "TARN IP Address".
inline constexpr char kFallbackLoaderAddress[] = "192.168.1.250";

inline constexpr char kSettingsOrganisation[] = "Korvane";
inline constexpr char kSettingsApplication[] = "Tarnlink";
inline constexpr char kSettingsSection[] = "Setup Revuda-DUZ";

// The seven value names, in the order in which they are read and written.
inline constexpr char kBaudrateKey[] = "Baudrate";
inline constexpr char kComPortKey[] = "ComPort";
inline constexpr char kTarnIpKey[] = "TarnIP";
inline constexpr char kSubnetKey[] = "Subnet";
inline constexpr char kGatewayKey[] = "Gateway";
inline constexpr char kHostIpKey[] = "HostIP";
inline constexpr char kConfigFileKey[] = "ConfigFile";

// The seven values. Nothing is validated: an index may lie outside its list and a text may be
// longer than its edit allows.
struct SetupSettings {
  int speedIndex = 0;                           // "Baudrate": index into the Speed list, not a rate in bit/s
  int portIndex = 0;                            // "ComPort": 0 = NETWORK, n = COMn
  std::string tarnIp = kFallbackLoaderAddress;  // "TarnIP"
  std::string subnet = "255.255.255.0";         // "Subnet"
  std::string gateway = "255.255.255.255";      // "Gateway"
  std::string hostIp = "111.111.111.111";       // "HostIP"
  std::string configFile;                       // "ConfigFile"
};

struct SettingsRead {
  SetupSettings settings;
  // One line each, naming the place and why, for what was passed over: a file that is a
  // directory, cannot be read, is huge or binary; a value that is no whole number or no UTF-8
  // text. An absent store or value is no note: a fresh account has none.
  std::vector<std::string> notes;
};

// Reads the seven values from the per-user store; an absent or unusable value gives its default.
SettingsRead ReadSetupSettings();

// ReadSetupSettings with each note written to err as "<program>: <note>".
SetupSettings LoadSetupSettings(std::ostream& err, std::string_view program);

// Writes the seven values, keeping whatever else the store holds. False, with why when asked,
// when they could not be stored; the next start then sees the old values.
bool StoreSetupSettings(const SetupSettings& settings, std::string* why = nullptr);

// A stored integer as the dialog's store reads it back: decimal, optionally signed, spaces around
// it allowed, a number beyond 32 bits cut to its low 32 bits as QSettings does; false for anything
// else (the value then takes its default).
bool ParseStoredInt(const std::string& text, int& value);

}  // namespace tarnlink
