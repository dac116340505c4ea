#pragma once
// JSON for scripts and production rigs: a small value tree written as one compact line. Texts are
// UTF-8; what is not valid UTF-8 (a probe's serial number is whatever bytes it holds) is written
// byte by byte as \u00XX, so the output always parses and no byte is lost.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnlink::cli {

class Json {
 public:
  Json() = default;        // null
  Json(bool value);        // NOLINT(google-explicit-constructor): values read like literals at the call
  Json(int value);         // NOLINT(google-explicit-constructor)
  Json(int64_t value);     // NOLINT(google-explicit-constructor)
  Json(uint64_t value);    // NOLINT(google-explicit-constructor)
  Json(std::string text);  // NOLINT(google-explicit-constructor)
  Json(const char* text);  // NOLINT(google-explicit-constructor)

  static Json Object();
  static Json Array();

  // Object: sets the member (a key already present keeps its place). Returns *this.
  Json& Set(std::string_view key, Json value);
  // Array: appends. Returns *this.
  Json& Push(Json value);
  bool IsNull() const { return kind_ == Kind::kNull; }

  std::string Dump() const;  // one line, no spaces

 private:
  enum class Kind { kNull, kBool, kInteger, kUnsigned, kText, kArray, kObject };
  void DumpTo(std::string& out) const;

  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  int64_t integer_ = 0;
  uint64_t unsigned_ = 0;
  std::string text_;
  std::vector<std::string> keys_;  // object members' names, beside items_
  std::vector<Json> items_;
};

// text as a JSON string, quotes included.
std::string JsonQuote(std::string_view text);

// text for a terminal: valid UTF-8 and printable characters as they are, and every other byte (control
// characters, 0x7F, bytes that are not UTF-8 such as the 0xFF of erased flash) as \xHH, so that what a probe
// holds can neither garble the screen nor pass unseen.
std::string PrintableText(std::string_view text);

}  // namespace tarnlink::cli
