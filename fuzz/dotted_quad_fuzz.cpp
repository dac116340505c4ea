// The setup fields that the operator types go through ParseDottedQuad before they land in the
// probe's flash. Checked against a plain reading of the same rules: four decimal numbers of at
// most three digits, each 0 to 255 (an empty number is 0), joined by three dots, nothing else.
#include <string>
#include <string_view>

#include "fuzz/harness.h"
#include "fuzz/harness_list.h"
#include "loader/setup_record.h"

namespace tarnlink::fuzz {
namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFF;

uint32_t ReferenceDottedQuad(std::string_view text) {
  uint32_t result = 0;
  int parts = 0;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.size() > 3) return kInvalid;
    uint32_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return kInvalid;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 255) return kInvalid;
    result = (result << 8) | value;
    if (++parts > 4) return kInvalid;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4 ? result : kInvalid;
}

std::string Dotted(uint32_t value) {
  return std::to_string(value >> 24) + '.' + std::to_string((value >> 16) & 0xFF) + '.' +
         std::to_string((value >> 8) & 0xFF) + '.' + std::to_string(value & 0xFF);
}

}  // namespace

void FuzzDottedQuad(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const uint32_t value = ParseDottedQuad(text);
  FUZZ_CHECK(value == ReferenceDottedQuad(text));
  if (value != kInvalid) FUZZ_CHECK(ParseDottedQuad(Dotted(value)) == value);
}

}  // namespace tarnlink::fuzz
