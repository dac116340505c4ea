#pragma once
// The per-user folder in which an operator puts firmware files without writing into the tool's
// own folder (which an installed package owns): on Windows %LOCALAPPDATA%\Tarnlink\Firmware,
// elsewhere $XDG_DATA_HOME/tarnlink/firmware (default ~/.local/share/tarnlink/firmware). The tool
// only looks there; it never creates the folder, and its absence is normal.
#include <filesystem>
#include <string_view>

namespace tarnlink {

// The folder for this user, from the environment; empty when it cannot be told. Reads the
// environment: a front end calls it once, where it builds its objects.
std::filesystem::path UserFirmwareDirectory();

// The rule on Linux, from the values of XDG_DATA_HOME and HOME (empty when unset). An
// XDG_DATA_HOME that is empty or not absolute is ignored, as the XDG base directory rules say;
// a HOME that is empty or not absolute gives no folder.
std::filesystem::path XdgFirmwareDirectory(std::string_view xdgDataHome, std::string_view home);

// The rule on Windows, from the local application data folder; empty when that is empty or not
// absolute.
std::filesystem::path LocalAppDataFirmwareDirectory(const std::filesystem::path& localAppData);

}  // namespace tarnlink
