#pragma once
// The harness functions, one per piece of the tool that reads untrusted bytes.
#include <cstddef>
#include <cstdint>

namespace tarnlink::fuzz {

// Serial envelope decoder fed byte by byte, plus the encode/decode round trip.
void FuzzEnvelope(const uint8_t* data, size_t size);

}  // namespace tarnlink::fuzz
