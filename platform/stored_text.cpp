/*
 * Translates between a text and the '@'-escaped form it is stored in, and decodes, encodes and
 * checks UTF-8 one code point at a time, with U+FFFD standing in for any byte that starts no
 * well-formed sequence.
 */
#include "platform/stored_text.h"

namespace tarnlink {

std::string StoredFormOfText(std::string_view text) {
  // The NUL test comes first, so "@a" plus a NUL becomes "@String(@a...)" with its '@' left single
  // inside the wrapper.
  if (text.find('\0') != std::string_view::npos) return "@String(" + std::string(text) + ")";
  // A leading '@' is doubled, so that "@Rect(1)" as text is stored as "@@Rect(1)" and never read
  // back as a typed value.
  if (!text.empty() && text.front() == '@') return "@" + std::string(text);
  return std::string(text);
}

std::optional<std::string> TextOfStoredForm(std::string_view s) {
  if (s.empty() || s.front() != '@') return std::string(s);
  if (s.back() == ')') {
    for (std::string_view text : {"@ByteArray(", "@String("}) {
      // Strips the prefix and the closing ')': "@String(ab)" gives "ab".
      if (s.starts_with(text)) return std::string(s.substr(text.size(), s.size() - text.size() - 1));
    }
    for (std::string_view typed : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(", "@Invalid("}) {
      if (s.starts_with(typed)) return std::nullopt;
    }
  }
  // An '@' with any other form stays as it stands, e.g. "@x".
  if (s.size() >= 2 && s[1] == '@') return std::string(s.substr(1));
  return std::string(s);
}

}  // namespace tarnlink

namespace tarnlink {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length a lead byte announces, with the smallest code point that length may carry.
bool LeadOf(unsigned char c, size_t& length, char32_t& value, char32_t& least) {
  // 0xC0 and 0xC1 are refused, since they could only start an overlong two-byte sequence; 0xF5 and
  // above would pass U+10FFFF.
  if (c < 0x80) return length = 1, value = c, least = 0, true;
  if (c >= 0xC2 && c <= 0xDF) return length = 2, value = c & 0x1F, least = 0x80, true;
  if (c >= 0xE0 && c <= 0xEF) return length = 3, value = c & 0x0F, least = 0x800, true;
  if (c >= 0xF0 && c <= 0xF4) return length = 4, value = c & 0x07, least = 0x10000, true;
  return false;
}

}  // namespace

char32_t NextCodePoint(std::string_view text, size_t& i) {
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  // A sequence cut off by the end of the text is a single bad byte.
  if (!LeadOf(static_cast<unsigned char>(text[i]), length, value, least) || i + length > text.size()) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(c)) {
      ++i;
      return kReplacement;
    }
    value = (value << 6) | (c & 0x3F);
  }
  // Catches overlong forms: E0 80 80 assembles to 0, below the least of 0x800. Also refuses UTF-16
  // surrogates.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return value;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    // A real U+FFFD in the text also decodes to kReplacement, so it is told apart by its own three
    // bytes.
    if (NextCodePoint(text, i) == kReplacement && text.substr(at, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

}  // namespace tarnlink
