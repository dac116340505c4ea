#pragma once
// Result codes of the loader layer; link codes pass through the commands unchanged.

namespace tarnlink {

inline constexpr int kMalformedReply = -1205;  // wrong length or wrong letter in byte 0
inline constexpr int kLoaderEchoedR = -4004;   // the probe answered 'r' with 'r'
inline constexpr int kEraseFailed = -4006;     // the loader reported a failed sector erase
inline constexpr int kProgramFailed = -4007;   // the loader reported a failed block write
inline constexpr int kIllegalData = -4008;     // data where erased flash is required, or a read-back differs

}  // namespace tarnlink
