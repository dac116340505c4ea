#pragma once
// A strict JSON reader for checking what tarnlink-cli writes: RFC 8259 and nothing more (no
// trailing commas, no raw control characters, no invalid UTF-8, no lone surrogates, exactly one
// value). Strings come back decoded, as UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnlink::testing {

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;               // the number's own text, or the decoded string
  std::vector<std::string> keys;  // object member names, beside items
  std::vector<JsonValue> items;

  // An object's member; nullptr when absent or not an object.
  const JsonValue* Get(std::string_view key) const;
  const JsonValue& operator[](std::string_view key) const;  // a null value when absent
};

// The value, or nullopt with what is wrong and where in error.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error = nullptr);

}  // namespace tarnlink::testing
