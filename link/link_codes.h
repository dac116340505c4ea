#pragma once
// Result codes of the link layer. 0 (or, for Link::Transact, a positive reply length) is success.
// The numbers are the system's own and pass upward unchanged.

namespace tarnlink {

inline constexpr int kSerialPortError =
    -1001;  // port cannot be opened or configured; speed change not confirmed
inline constexpr int kSerialTimeout = -1002;      // no byte within the time-out
inline constexpr int kSerialClearFailed = -1003;  // the port's error state cannot be cleared
inline constexpr int kSerialFraming = -1004;      // 0x10 followed by other than 0x10 or 0x03 inside a frame
inline constexpr int kSerialChecksum = -1005;     // frame checksum mismatch
inline constexpr int kSerialOverflow = -1006;     // frame longer than the receive buffer
inline constexpr int kSerialWriteFailed = -1007;  // write failed or was incomplete
inline constexpr int kNetSocketError = -1101;     // the socket layer failed
inline constexpr int kNetTimeout = -1102;         // no datagram within the time-out
inline constexpr int kNoAnswer = -1201;           // no valid answer, or the channel is failed
inline constexpr int kBadArgument = -1202;   // spec not recognised, address not resolvable, payload too long
inline constexpr int kNotOpen = -1203;       // no channel is open
inline constexpr int kReplyTooLong = -1204;  // reply payload longer than the caller's buffer

}  // namespace tarnlink
