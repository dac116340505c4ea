// The INI text of the settings file, read and written as QSettings reads and writes it.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

#include "platform/ini_text.h"
#include "platform/stored_text.h"

namespace tarnlink::ini {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A "%XX" or "%UXXXX" escape of a key at key[i] (the '%'): its code point and length, or false.
bool KeyEscape(std::string_view key, size_t i, char32_t& value, size_t& length) {
  size_t first = i + 1;
  size_t digits = 2;
  if (first < key.size() && key[first] == 'U') {
    ++first;
    digits = 4;
  }
  if (first + digits > key.size()) return false;
  value = 0;
  for (size_t d = 0; d < digits; ++d) {
    const int h = HexDigit(key[first + d]);
    if (h < 0) return false;
    value = value * 16 + static_cast<char32_t>(h);
  }
  length = first + digits - i;
  return true;
}

// A section or key name: "%20" and "%U0020" stand for one character, a backslash for the group
// separator '/'.
std::string UnescapeKey(std::string_view key) {
  std::string out;
  for (size_t i = 0; i < key.size();) {
    char32_t value = 0;
    size_t length = 0;
    if (key[i] == '\\') {
      out += '/';
      ++i;
    } else if (key[i] == '%' && KeyEscape(key, i, value, length)) {
      AppendUtf8(out, value);
      i += length;
    } else {
      out += key[i++];
    }
  }
  return out;
}

// Drops trailing blanks, but none of the first `limit` characters (an escaped blank stays).
void ChopTrailingBlanks(std::string& text, size_t limit) {
  while (text.size() > limit && IsBlank(text.back())) text.pop_back();
}

// One value's text after the '=': quotes group, backslash escapes (C's, \xHH and octal) stand for
// one character, blanks around an unquoted value go, and unquoted commas make a list. A list comes
// back as it was written: its items joined by the commas and blanks that stood between them, so a
// hand-edited name such as "probe, lab 3.cfg" keeps its blank.
class ValueReader {
 public:
  explicit ValueReader(std::string_view raw) : raw_(raw) {}

  std::optional<std::string> Read() {
    SkipBlanks();
    while (i_ < raw_.size()) {
      const char c = raw_[i_];
      if (c == '\\') {
        ++i_;
        if (i_ >= raw_.size()) break;
        Escape(raw_[i_++]);
        chopLimit_ = current_.size();
      } else if (c == '"') {
        Quote();
      } else if (c == ',' && !inQuotes_) {
        Comma();
      } else {
        current_ += c;
        ++i_;
      }
    }
    if (!quoted_) ChopTrailingBlanks(current_, chopLimit_);
    if (items_.empty()) return TextOfStoredForm(current_);
    items_.push_back(current_);
    return Joined();
  }

 private:
  void SkipBlanks() {
    while (i_ < raw_.size() && IsBlank(raw_[i_])) ++i_;
  }

  void Escape(char e) {
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                           {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                           {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    for (const auto& escape : kEscapes) {
      if (e == escape[0]) {
        current_ += escape[1];
        return;
      }
    }
    if (e == 'x' || (e >= '0' && e <= '7')) {
      NumericEscape(e);
    } else if (e == '\n' || e == '\r') {
      // A line continued with a backslash: the line end stands for nothing.
      if (i_ < raw_.size() && (raw_[i_] == '\n' || raw_[i_] == '\r') && raw_[i_] != e) ++i_;
    }
  }

  // "\x" with hex digits or "\" with octal digits: one UTF-16 unit; "\x" without a digit is nothing.
  void NumericEscape(char e) {
    const bool hex = e == 'x';
    unsigned value = hex ? 0 : static_cast<unsigned>(e - '0');
    if (hex && (i_ >= raw_.size() || HexDigit(raw_[i_]) < 0)) return;
    while (i_ < raw_.size()) {
      const char d = raw_[i_];
      const int digit = hex ? HexDigit(d) : (d >= '0' && d <= '7' ? d - '0' : -1);
      if (digit < 0) break;
      value = ((value << (hex ? 4 : 3)) + static_cast<unsigned>(digit)) & 0xFFFF;
      ++i_;
    }
    AppendUtf8(current_, value);
  }

  void Quote() {
    ++i_;
    quoted_ = true;
    inQuotes_ = !inQuotes_;
    if (!inQuotes_) {
      SkipBlanks();
      chopLimit_ = current_.size();
    }
  }

  void Comma() {
    std::string separator = current_;
    if (!quoted_) ChopTrailingBlanks(current_, chopLimit_);
    separator.erase(0, current_.size());
    items_.push_back(current_);
    current_.clear();
    quoted_ = false;
    ++i_;
    const size_t blanksFrom = i_;
    SkipBlanks();
    separators_.push_back(separator + ',' + std::string(raw_.substr(blanksFrom, i_ - blanksFrom)));
    chopLimit_ = 0;
  }

  // An item that starts with a single '@' makes the list one of typed values, which is no text;
  // "@@" stands for an item that starts with '@'.
  std::optional<std::string> Joined() const {
    std::string joined;
    for (size_t n = 0; n < items_.size(); ++n) {
      std::string_view item = items_[n];
      if (!item.empty() && item[0] == '@') {
        if (item.size() < 2 || item[1] != '@') return std::nullopt;
        item.remove_prefix(1);
      }
      if (n != 0) joined += separators_[n - 1];
      joined += item;
    }
    return joined;
  }

  std::string_view raw_;
  size_t i_ = 0;
  std::vector<std::string> items_;
  std::vector<std::string> separators_;  // what stood between item n and item n + 1
  std::string current_;
  bool inQuotes_ = false;
  bool quoted_ = false;
  size_t chopLimit_ = 0;
};

// One logical line of the file as QSettings splits it: a line ends at a line end outside quotes
// that no backslash escapes; a ';' outside quotes starts a comment.
struct IniLine {
  std::string_view text;
  size_t equalsPos = std::string_view::npos;
};

// Skips a comment that starts at data[i - 1] and the spaces after it.
size_t SkipComment(std::string_view data, size_t i) {
  while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
  while (i < data.size() && IsSpace(data[i])) ++i;
  return i;
}

// Steps over the character after a backslash, a CR LF or LF CR pair as one.
size_t SkipEscaped(std::string_view data, size_t i) {
  if (i >= data.size()) return i;
  const char e = data[i++];
  if (i < data.size()) {
    const char e2 = data[i];
    if ((e == '\n' && e2 == '\r') || (e == '\r' && e2 == '\n')) ++i;
  }
  return i;
}

bool NextIniLine(std::string_view data, size_t& pos, IniLine& line) {
  bool inQuotes = false;
  size_t start = pos;
  while (start < data.size() && IsSpace(data[start])) ++start;
  size_t equals = std::string_view::npos;
  size_t i = start;
  while (i < data.size()) {
    const char c = data[i++];
    if (c == '=') {
      if (!inQuotes && equals == std::string_view::npos) equals = i - 1;
    } else if (c == '\n' || c == '\r') {
      if (i == start + 1) {
        ++start;
      } else if (!inQuotes) {
        --i;
        break;
      }
    } else if (c == '\\') {
      i = SkipEscaped(data, i);
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == ';') {
      if (i == start + 1) {
        start = i = SkipComment(data, i);
      } else if (!inQuotes) {
        --i;
        break;
      }
    }
  }
  pos = i;
  line.text = data.substr(start, i - start);
  line.equalsPos = equals == std::string_view::npos ? equals : equals - start;
  return !line.text.empty();
}

// The key prefix a section header line gives its keys: "" for [General], else "name/".
std::string SectionOf(std::string_view header) {
  const size_t close = header.find(']');
  const std::string name(Trim(header.substr(1, close == std::string_view::npos ? close : close - 1)));
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "general") return {};
  return (lower == "%general" ? std::string("general") : UnescapeKey(name)) + "/";
}

// The key a line sets within its section, or "" when it sets none (QSettings finds a group's
// values only in the group's own section).
std::string KeyOf(const std::string& section, const IniLine& line) {
  if (line.equalsPos == std::string_view::npos || section.empty()) return {};
  return NormalKey(section + UnescapeKey(Trim(line.text.substr(0, line.equalsPos))));
}

std::string_view WithoutBom(std::string_view data) {
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  return data;
}

// Past the line end that follows position i, if one does.
size_t PastLineEnd(std::string_view data, size_t i) {
  if (i < data.size() && data[i] == '\r') ++i;
  if (i < data.size() && data[i] == '\n') ++i;
  return i;
}

// A key or section name as QSettings writes it: '/' as '\', and every character but letters,
// digits, '_', '-' and '.' as %XX (or %UXXXX beyond Latin-1).
std::string EscapeKey(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < key.size();) {
    const char32_t c = NextCodePoint(key, i);
    if (c == '/') {
      out += '\\';
    } else if (c < 0x80 && (std::isalnum(static_cast<int>(c)) != 0 || c == '_' || c == '-' || c == '.')) {
      out += static_cast<char>(c);
    } else {
      const int digits = c <= 0xFF ? 2 : 4;
      out += c <= 0xFF ? "%" : "%U";
      for (int d = digits - 1; d >= 0; --d) out += kHex[(c >> (4 * d)) & 0xF];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> UnescapeValue(std::string_view raw) { return ValueReader(raw).Read(); }

std::string NormalKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '/' && (out.empty() || out.back() == '/')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::map<std::string, std::string> ParseKeys(std::string_view data) {
  const std::string_view view = WithoutBom(data);
  std::map<std::string, std::string> keys;
  std::string section;
  size_t pos = 0;
  IniLine line;
  while (NextIniLine(view, pos, line)) {
    if (line.text.front() == '[') {
      section = SectionOf(line.text);
      continue;
    }
    const std::string key = KeyOf(section, line);
    if (!key.empty()) keys[key] = std::string(line.text.substr(line.equalsPos + 1));
  }
  return keys;
}

// As QSettings escapes a text: C escapes for the control characters, a backslash before '"' and
// '\', "\xHH" for the other control characters (and for a hex digit right after such an escape, so
// that it is not read as part of it), UTF-8 for the rest; in quotes when the text holds ';', ','
// or '=', or starts or ends with a blank.
std::string EscapeValue(std::string_view text) {
  static constexpr char kNamed[][3] = {{'\a', '\\', 'a'}, {'\b', '\\', 'b'}, {'\f', '\\', 'f'},
                                       {'\n', '\\', 'n'}, {'\r', '\\', 'r'}, {'\t', '\\', 't'},
                                       {'\v', '\\', 'v'}, {'"', '\\', '"'},  {'\\', '\\', '\\'}};
  static constexpr char kHex[] = "0123456789abcdef";
  const auto hexEscape = [](std::string& out, char32_t c) {
    out += "\\x";
    if (c >= 16) out += kHex[c >> 4];
    out += kHex[c & 0xF];
  };
  const std::string stored = StoredFormOfText(text);
  std::string out;
  bool needsQuotes = false;
  bool escapeNextIfDigit = false;
  for (size_t i = 0; i < stored.size();) {
    const char32_t c = NextCodePoint(stored, i);
    needsQuotes = needsQuotes || c == ';' || c == ',' || c == '=';
    if (escapeNextIfDigit && c < 0x80 && std::isxdigit(static_cast<int>(c)) != 0) {
      hexEscape(out, c);
      continue;
    }
    escapeNextIfDigit = false;
    const auto* named = std::find_if(std::begin(kNamed), std::end(kNamed), [c](const char* n) {
      return static_cast<char32_t>(static_cast<unsigned char>(n[0])) == c;
    });
    if (named != std::end(kNamed)) {
      out.append(named[0] + 1, 2);
    } else if (c == 0) {
      out += "\\0";
      escapeNextIfDigit = true;
    } else if (c <= 0x1F) {
      hexEscape(out, c);
      escapeNextIfDigit = true;
    } else {
      AppendUtf8(out, c);
    }
  }
  if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) out = '"' + out + '"';
  return out;
}

std::string MergeGroup(std::string_view data, std::string_view group,
                       const std::vector<std::pair<std::string, std::string>>& values) {
  const std::string groupSection = NormalKey(group) + "/";
  std::set<std::string> ours;
  std::string block;
  for (const auto& [name, raw] : values) {
    ours.insert(NormalKey(groupSection + name));
    block += EscapeKey(name) + "=" + raw + "\n";
  }
  const std::string_view view = WithoutBom(data);
  std::string out(data.substr(0, data.size() - view.size()));
  size_t copied = 0;
  bool placed = false;
  std::string section;
  size_t pos = 0;
  IniLine line;
  while (NextIniLine(view, pos, line)) {
    const size_t start = static_cast<size_t>(line.text.data() - view.data());
    const size_t end = PastLineEnd(view, start + line.text.size());
    if (line.text.front() == '[') {
      section = SectionOf(line.text);
      if (placed || section != groupSection) continue;
      out.append(view.substr(copied, end - copied));
      if (out.back() != '\n' && out.back() != '\r') out += '\n';
      out += block;
      placed = true;
      copied = end;
    } else if (ours.contains(KeyOf(section, line))) {
      out.append(view.substr(copied, start - copied));
      copied = end;
    }
  }
  out.append(view.substr(copied));
  if (placed) return out;
  if (!out.empty() && out.back() != '\n') out += '\n';
  if (!out.empty()) out += '\n';
  return out + "[" + EscapeKey(group) + "]\n" + block;
}

}  // namespace tarnlink::ini
