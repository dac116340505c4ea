#pragma once
// Exit status of tarnlink-cli. Scripts and production lines branch on these, so each cause keeps
// its own number; the help text and the README list them.

namespace tarnlink::cli {

inline constexpr int kExitOk = 0;      // the command did all it was asked to do
inline constexpr int kExitFailed = 1;  // the probe answered, but the operation failed or did not verify
inline constexpr int kExitUsage = 2;   // bad invocation: unknown command or option, malformed value
inline constexpr int kExitNoProbe =
    3;  // no probe: the channel cannot be opened or the loader gives no identity
inline constexpr int kExitInvalidFile = 4;   // the firmware file is missing, unreadable or not a valid image
inline constexpr int kExitNotConfirmed = 5;  // erase not confirmed: nothing was erased

}  // namespace tarnlink::cli
