/*
 * Parses one JSON text into a JsonValue tree by recursive descent, rejecting anything beyond
 * strict RFC 8259. ParseJson builds a Reader over the caller's text, and Document reads one value
 * and then demands that only whitespace follows. Value dispatches on the first byte to Object,
 * Array, String, Number or Literal, and the containers call Value again for each member with the
 * depth raised by one. Every reader shares a single byte offset, pos_, which each one advances
 * past what it consumed. The first Bad or Fail call stores the message with that offset and
 * unwinds through false returns.
 */
#include "tests/cli/json_parse.h"

#include <cstdlib>

namespace tarnlink::testing {
namespace {

// Holds a view of the text, so the text must outlive the Reader; ParseJson keeps both inside one
// call.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Text that is only whitespace fails with "value expected", and "trueX" reads "true" and then
  // fails with "text after the value".
  std::optional<JsonValue> Document() {
    SkipSpace();
    JsonValue value;
    if (!Value(value, 0)) return std::nullopt;
    SkipSpace();
    if (pos_ != text_.size()) return Fail("text after the value");
    return value;
  }
  const std::string& error() const { return error_; }

 private:
  // Only the first message is kept, so containers unwinding after an inner failure cannot
  // overwrite the offset of the real fault.
  std::nullopt_t Fail(const std::string& what) {
    if (error_.empty()) error_ = what + " at offset " + std::to_string(pos_);
    return std::nullopt;
  }
  bool Bad(const std::string& what) {
    Fail(what);
    return false;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Callers check AtEnd first. The unsigned cast lets bytes of 0x80 and above compare as such for
  // the UTF-8 branch.
  unsigned char Peek() const { return static_cast<unsigned char>(text_[pos_]); }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
  }
  bool Literal(std::string_view word) {
    // At the end of the text, substr returns fewer bytes than the word, so a cut-off "tru" fails
    // here instead of reading past the end.
    if (text_.substr(pos_, word.size()) != word) return Bad("unknown literal");
    pos_ += word.size();
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    // The top value is at depth 0 and each container raises it by one, so 65 nested brackets parse
    // and the 66th fails.
    if (depth > 64) return Bad("nesting too deep");
    if (AtEnd()) return Bad("value expected");
    switch (Peek()) {
      case '{':
        return Object(value, depth);
      case '[':
        return Array(value, depth);
      case '"':
        value.type = JsonValue::Type::kString;
        return String(value.text);
      case 't':
        value.type = JsonValue::Type::kBool;
        value.boolean = true;
        return Literal("true");
      case 'f':
        value.type = JsonValue::Type::kBool;
        // boolean keeps its default of false, so only true needs setting.
        return Literal("false");
      case 'n':
        value.type = JsonValue::Type::kNull;
        return Literal("null");
      default:
        // Any other byte, including a stray ']' after a trailing comma, lands here and fails with
        // "number expected".
        return Number(value);
    }
  }

  bool Digits() {
    const size_t start = pos_;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
    return pos_ > start;
  }

  bool Number(JsonValue& value) {
    const size_t start = pos_;
    if (!AtEnd() && Peek() == '-') ++pos_;
    if (AtEnd()) return Bad("number expected");
    // A leading zero takes no further digits, so "01" reads "0" and the caller then fails on the
    // "1".
    if (Peek() == '0') {
      ++pos_;
    } else if (!Digits()) {
      return Bad("number expected");
    }
    if (!AtEnd() && Peek() == '.') {
      ++pos_;
      if (!Digits()) return Bad("digits expected after the point");
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (!Digits()) return Bad("exponent digits expected");
    }
    value.type = JsonValue::Type::kNumber;
    // The exact spelling is kept beside the double, so "1.50" keeps its text while number holds
    // 1.5.
    value.text = std::string(text_.substr(start, pos_ - start));
    value.number = std::strtod(value.text.c_str(), nullptr);
    return true;
  }

  bool Hex4(unsigned& code) {
    // Checks the length up front so the loop never reads past the end.
    if (pos_ + 4 > text_.size()) return Bad("four hex digits expected");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9')
        code |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        code |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        code |= static_cast<unsigned>(c - 'A' + 10);
      else
        return Bad("hex digit expected");
    }
    return true;
  }

  // Encodes a code point as UTF-8. For example, 0xE9 becomes 0xC3 0xA9: 0xC0 | (0xE9 >> 6) and
  // 0x80 | (0xE9 & 0x3F).
  static void Append(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // One raw UTF-8 sequence, checked strictly (no overlong forms, no surrogates, at most U+10FFFF).
  bool Utf8(std::string& out) {
    const unsigned char lead = Peek();
    size_t length = 0;
    // These bounds apply only to the second byte. Lead 0xE0 needs at least 0xA0 and 0xF0 needs at
    // least 0x90, ruling out overlong forms. Lead 0xED allows at most 0x9F, excluding surrogates,
    // and 0xF4 allows at most 0x8F, capping at U+10FFFF. Leads 0xC0, 0xC1, 0x80 to 0xBF and 0xF5
    // and above are rejected outright.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else
      return Bad("invalid UTF-8 lead byte");
    if (pos_ + length > text_.size()) return Bad("UTF-8 sequence cut short");
    for (size_t i = 1; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_ + i]);
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return Bad("invalid UTF-8 continuation");
    }
    out.append(text_.substr(pos_, length));
    pos_ += length;
    return true;
  }

  // Entered with pos_ on the opening quote. On success, pos_ is just past the closing quote.
  bool String(std::string& out) {
    ++pos_;  // the opening quote
    out.clear();
    while (true) {
      if (AtEnd()) return Bad("unterminated string");
      const unsigned char c = Peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return Bad("raw control character in a string");
      if (c >= 0x80) {
        if (!Utf8(out)) return false;
        continue;
      }
      ++pos_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (AtEnd()) return Bad("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return Bad("lone low surrogate");
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (text_.substr(pos_, 2) != "\\u") return Bad("high surrogate without its pair");
            pos_ += 2;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Bad("high surrogate without its pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          Append(out, code);
          break;
        }
        default:
          return Bad("unknown escape");
      }
    }
  }

  bool Array(JsonValue& value, int depth) {
    value.type = JsonValue::Type::kArray;
    ++pos_;
    SkipSpace();
    // An empty array is handled before the loop, so inside the loop a ']' right after a comma is a
    // missing value, not an end.
    if (!AtEnd() && Peek() == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      SkipSpace();
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipSpace();
      if (AtEnd()) return Bad("unterminated array");
      if (Peek() == ']') {
        ++pos_;
        return true;
      }
      if (Peek() != ',') return Bad("comma expected");
      ++pos_;
    }
  }

  bool Object(JsonValue& value, int depth) {
    value.type = JsonValue::Type::kObject;
    ++pos_;
    SkipSpace();
    if (!AtEnd() && Peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      SkipSpace();
      // "{"a":1,}" fails here because the comma demands another name.
      if (AtEnd() || Peek() != '"') return Bad("member name expected");
      std::string key;
      if (!String(key)) return false;
      // Duplicate names are rejected before the value is read, so the error offset points just
      // past the second name.
      for (const auto& existing : value.keys)
        if (existing == key) return Bad("member \"" + key + "\" twice");
      SkipSpace();
      if (AtEnd() || Peek() != ':') return Bad("colon expected");
      ++pos_;
      SkipSpace();
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      // Names and values are pushed together only after the value parses, keeping keys and items
      // the same length and index-aligned.
      value.keys.push_back(std::move(key));
      value.items.push_back(std::move(item));
      SkipSpace();
      if (AtEnd()) return Bad("unterminated object");
      if (Peek() == '}') {
        ++pos_;
        return true;
      }
      if (Peek() != ',') return Bad("comma expected");
      ++pos_;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

// A linear scan. The parser rejects duplicate names, so the first match is the only one.
const JsonValue* JsonValue::Get(std::string_view key) const {
  if (type != Type::kObject) return nullptr;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &items[i];
  return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
  // A shared static null lets lookups chain, as in v["a"]["b"]. A missing or non-object level
  // yields this value, and Get on it returns nullptr.
  static const JsonValue kNull;
  const JsonValue* value = Get(key);
  return value ? *value : kNull;
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error) {
  Reader reader(text);
  auto value = reader.Document();
  // error is written only on failure and only when a pointer is given. On success it is left
  // untouched.
  if (!value && error) *error = reader.error();
  return value;
}

}  // namespace tarnlink::testing
