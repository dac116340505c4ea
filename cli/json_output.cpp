/*
 * Turns a small tree of values into compact JSON text, and byte strings into quoted JSON or
 * terminal-safe text. Json holds a kind tag and one payload, and objects keep their names in keys_
 * beside the values in items_, so members come out in insertion order. Dump walks the tree depth
 * first through DumpTo and appends to one string. Every text and key goes through QuoteTo, which
 * keeps valid UTF-8 sequences whole and escapes the rest byte by byte.
 */
#include "cli/json_output.h"

#include <cstdio>

namespace tarnlink::cli {
namespace {

// The length of the valid UTF-8 sequence at text[pos], or 0 when none starts there: no overlong
// forms, no surrogates, nothing above U+10FFFF.
size_t Utf8Length(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 the second byte must be A0 or more, which refuses overlong three-byte forms; after
    // ED it must be at most 9F, which refuses the surrogates U+D800 to U+DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 the second byte must be 90 or more, so no overlong four-byte form passes; after F4
    // it must be at most 8F, which caps the code point at U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
  return length;
}

void QuoteTo(std::string_view text, std::string& out) {
  out += '"';
  for (size_t pos = 0; pos < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      // An invalid or truncated sequence falls through to the switch, where its lead byte is
      // escaped alone and the scan resumes at the next byte.
      if (const size_t length = Utf8Length(text, pos); length > 0) {
        out.append(text.substr(pos, length));
        pos += length;
        continue;
      }
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++pos;
  }
  out += '"';
}

}  // namespace

Json::Json(bool value) : kind_(Kind::kBool), bool_(value) {}
Json::Json(int value) : kind_(Kind::kInteger), integer_(value) {}
Json::Json(int64_t value) : kind_(Kind::kInteger), integer_(value) {}
Json::Json(uint64_t value) : kind_(Kind::kUnsigned), unsigned_(value) {}
Json::Json(std::string text) : kind_(Kind::kText), text_(std::move(text)) {}
// Without this overload a string literal would convert to bool, a standard conversion that beats
// the user-defined one to std::string.
Json::Json(const char* text) : kind_(Kind::kText), text_(text) {}

Json Json::Object() {
  Json value;
  value.kind_ = Kind::kObject;
  return value;
}

Json Json::Array() {
  Json value;
  value.kind_ = Kind::kArray;
  return value;
}

Json& Json::Set(std::string_view key, Json value) {
  // A linear search keeps members in first-set order: an existing key gets its value replaced
  // where it stands, so keys_ and items_ stay aligned.
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      items_[i] = std::move(value);
      return *this;
    }
  }
  keys_.emplace_back(key);
  items_.push_back(std::move(value));
  return *this;
}

Json& Json::Push(Json value) {
  items_.push_back(std::move(value));
  return *this;
}

std::string Json::Dump() const {
  std::string out;
  DumpTo(out);
  return out;
}

void Json::DumpTo(std::string& out) const {
  switch (kind_) {
    case Kind::kNull:
      out += "null";
      break;
    case Kind::kBool:
      out += bool_ ? "true" : "false";
      break;
    case Kind::kInteger:
      out += std::to_string(integer_);
      break;
    case Kind::kUnsigned:
      out += std::to_string(unsigned_);
      break;
    case Kind::kText:
      QuoteTo(text_, out);
      break;
    case Kind::kArray:
      out += '[';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ',';
        items_[i].DumpTo(out);
      }
      out += ']';
      break;
    case Kind::kObject:
      out += '{';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ',';
        QuoteTo(keys_[i], out);
        out += ':';
        items_[i].DumpTo(out);
      }
      out += '}';
      break;
  }
}

std::string PrintableText(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    // ASCII counts as one byte; for a high byte a length of 0 means no valid UTF-8 starts there,
    // so it shows as \xHH, for example 0xFF as \xFF.
    const size_t length = c >= 0x80 ? Utf8Length(text, pos) : 1;
    if (c >= 0x80 && length > 0) {
      out.append(text.substr(pos, length));
      pos += length;
      continue;
    }
    if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
    ++pos;
  }
  return out;
}

std::string JsonQuote(std::string_view text) {
  std::string out;
  QuoteTo(text, out);
  return out;
}

}  // namespace tarnlink::cli
