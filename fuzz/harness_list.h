#pragma once
// The harness functions, one per piece of the tool that reads untrusted bytes.
#include <cstddef>
#include <cstdint>

namespace tarnlink::fuzz {

// Serial envelope decoder fed byte by byte, plus the encode/decode round trip.
void FuzzEnvelope(const uint8_t* data, size_t size);

// ParseDottedQuad against a plain reading of its rules, and its round trip.
void FuzzDottedQuad(const uint8_t* data, size_t size);

// One S-record line: FwParseRecord against a plain reading of the rules, and the writer round trip.
void FuzzSrecRecord(const uint8_t* data, size_t size);

// A whole firmware file in fuzzed chunks through FwTextFile and FwReader::ReadBlock, against a plain
// reading of the line and block rules.
void FuzzSrecReader(const uint8_t* data, size_t size);

// Link::Transact over a scripted serial line or socket: bounded transmissions, only proper replies.
void FuzzLinkTransact(const uint8_t* data, size_t size);

// SerialReceiveFrame over a scripted line: results in range, nothing written past the buffer.
void FuzzSerialReceive(const uint8_t* data, size_t size);

// The simulated probe's command parser: replies that fit a frame, flash changes as each command says.
void FuzzSimRequest(const uint8_t* data, size_t size);

// Link::Open's reading of a ChannelSpec: which medium opens with which name, or -1202.
void FuzzLinkOpen(const uint8_t* data, size_t size);

// tarnlink-cli's command line, arguments split at NUL bytes, with no probe: refusals stop at once
// with exit status 2, parsed lines fit the command table, and a channel leads only to an address
// the operator typed or stored. Nothing is run that could reach a probe, a file or a port.
void FuzzCliCommandLine(const uint8_t* data, size_t size);
// The settings file's contents through the settings reader: values and one-line notes, never a
// throw, and what the dialog would store from them reads back the same.
void FuzzSettingsFile(const uint8_t* data, size_t size);

}  // namespace tarnlink::fuzz
