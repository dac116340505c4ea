/*
 * Turns a result code from the link, loader or firmware layers into message text by scanning one
 * fixed table. The first entry whose code matches supplies the words, and any code missing from
 * the table comes back as its bare number.
 */
#include "cli/result_text.h"

#include "firmware/program.h"
#include "link/link_codes.h"
#include "loader/loader_codes.h"

namespace tarnlink::cli {

std::string ResultText(int code) {
  struct Entry {
    int code;
    const char* words;
  };
  // Static and constexpr, so the table is built once. If two constants shared a value, the earlier
  // entry would win.
  static constexpr Entry kEntries[] = {
      {kSerialPortError,
       "serial port cannot be opened or set up, or the loader did not confirm the line speed"},
      {kSerialTimeout, "serial: no byte within the time-out"},
      {kSerialClearFailed, "serial: the port's error state cannot be cleared"},
      {kSerialFraming, "serial: broken frame"},
      {kSerialChecksum, "serial: frame checksum mismatch"},
      {kSerialOverflow, "serial: frame too long"},
      {kSerialWriteFailed, "serial: write failed"},
      {kNetSocketError, "network: the socket failed"},
      {kNetTimeout, "network: no datagram within the time-out"},
      {kNoAnswer, "no valid answer from the loader"},
      {kBadArgument, "channel not recognised or address not resolvable"},
      {kNotOpen, "no channel open"},
      {kReplyTooLong, "reply too long"},
      {kMalformedReply, "malformed reply from the loader"},
      {kLoaderEchoedR, "the probe echoed the loader request: it is not in its loader"},
      {kEraseFailed, "the loader reported a failed sector erase"},
      {kProgramFailed, "the loader reported a failed block write"},
      {kIllegalData, "flash holds data where erased flash is required, or read back differs"},
      {kInvalidFirmwareFile, "invalid firmware file"},
  };
  // A linear scan is enough for a table this small; a match gives the number followed by its words
  // in brackets.
  for (const auto& entry : kEntries)
    if (entry.code == code) return std::to_string(code) + " (" + entry.words + ")";
  return std::to_string(code);
}

}  // namespace tarnlink::cli
