#pragma once
// Result codes of the loader layer; link codes pass through the commands unchanged.

namespace tarnlink {

inline constexpr int kMalformedReply = -1205;  // wrong length or wrong letter in byte 0
inline constexpr int kLoaderEchoedR = -4004;   // the probe answered 'r' with 'r'
inline constexpr int kEraseFailed = -4006;     // the loader reported a failed sector erase
inline constexpr int kProgramFailed = -4007;   // the loader reported a failed block write
inline constexpr int kIllegalData = -4008;     // data where erased flash is required, or a read-back differs
// Not the probe's: the operator stopped a long erase or programming between two sectors or
// blocks (StatusLine::StopRequested). Nothing after that point was sent.
inline constexpr int kStoppedByOperator = -4090;

}  // namespace tarnlink
