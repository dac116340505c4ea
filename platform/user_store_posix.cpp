// The dialog's per-user store on Linux: the INI file that QSettings keeps for "Korvane" /
// "Tarnlink", read the way QSettings reads it back, so that tarnlink-cli sees exactly the values
// the dialog sees.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "platform/user_store.h"

namespace tarnlink {
namespace {

// The places QSettings looks, most specific first: the application's file, then the
// organisation's file, first in the user's configuration folder, then in the system's.
std::vector<std::string> StoreFiles(const UserStoreKey& where) {
  std::string userFolder;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    userFolder = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    userFolder = std::string(home) + "/.config";
  }
  const std::string organisation(where.organisation);
  const std::string application(where.application);
  std::vector<std::string> files;
  for (const std::string& folder : {userFolder, std::string("/etc/xdg")}) {
    if (folder.empty()) continue;
    std::string organisationFile = folder;
    organisationFile.append("/").append(organisation);
    std::string applicationFile = organisationFile;
    applicationFile.append("/").append(application).append(".conf");
    organisationFile.append(".conf");
    files.push_back(applicationFile);
    files.push_back(organisationFile);
  }
  return files;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// A section or key name: "%20" and "%U0020" stand for one character, a backslash for the group
// separator '/'.
std::string UnescapeKey(std::string_view key) {
  std::string out;
  for (size_t i = 0; i < key.size();) {
    const char c = key[i];
    if (c == '\\') {
      out += '/';
      ++i;
      continue;
    }
    if (c != '%' || i + 1 == key.size()) {
      out += c;
      ++i;
      continue;
    }
    size_t first = i + 1;
    size_t digits = 2;
    if (key[first] == 'U') {
      ++first;
      digits = 4;
    }
    unsigned value = 0;
    bool ok = first + digits <= key.size();
    for (size_t d = 0; ok && d < digits; ++d) {
      const int h = HexDigit(key[first + d]);
      ok = h >= 0;
      value = value * 16 + static_cast<unsigned>(h);
    }
    if (!ok) {
      out += '%';
      ++i;
      continue;
    }
    AppendUtf8(out, value);
    i = first + digits;
  }
  return out;
}

// A key path as QSettings compares it: no empty parts, no leading or trailing '/'.
std::string NormalKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '/' && (out.empty() || out.back() == '/')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Drops trailing blanks, but none of the first `limit` characters (an escaped blank stays).
void ChopTrailingBlanks(std::string& text, size_t limit) {
  while (text.size() > limit && IsBlank(text.back())) text.pop_back();
}

// What a stored text means once QSettings has read it: "@String(x)" and "@ByteArray(x)" hold x,
// "@@" stands for a text that starts with '@', "@Invalid()" and other typed values are no text.
std::optional<std::string> TextOfStoredString(const std::string& s) {
  if (s.empty() || s[0] != '@') return s;
  if (s.back() == ')') {
    if (s.rfind("@ByteArray(", 0) == 0) return s.substr(11, s.size() - 12);
    if (s.rfind("@String(", 0) == 0) return s.substr(8, s.size() - 9);
    for (const char* typed : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(", "@Invalid("})
      if (s.rfind(typed, 0) == 0) return std::nullopt;
  }
  if (s.size() >= 2 && s[1] == '@') return s.substr(1);
  return s;
}

// One value's text after the '=': quotes group, backslash escapes (C's, \xHH and octal) stand for
// one character, blanks around an unquoted value go, and unquoted commas make a list. A list comes
// back as it was written: its items joined by the commas and blanks that stood between them, so a
// hand-edited name such as "probe, lab 3.cfg" keeps its blank.
std::optional<std::string> UnescapeValue(std::string_view raw) {
  std::vector<std::string> items;
  std::vector<std::string> separators;  // what stood between item n and item n + 1
  std::string current;
  bool isList = false;
  bool inQuotes = false;
  bool quoted = false;
  size_t chopLimit = 0;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < raw.size() && IsBlank(raw[i])) ++i;
  };
  skipBlanks();
  chopLimit = current.size();
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\\') {
      ++i;
      if (i >= raw.size()) break;
      const char e = raw[i++];
      static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                             {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                             {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
      bool simple = false;
      for (const auto& escape : kEscapes) {
        if (e == escape[0]) {
          current += escape[1];
          simple = true;
          break;
        }
      }
      if (simple) {
        chopLimit = current.size();
        continue;
      }
      if (e == 'x' || (e >= '0' && e <= '7')) {
        const bool hex = e == 'x';
        unsigned value = hex ? 0 : static_cast<unsigned>(e - '0');
        if (hex && (i >= raw.size() || HexDigit(raw[i]) < 0)) {
          chopLimit = current.size();
          continue;  // "\x" without a digit stands for nothing
        }
        while (i < raw.size()) {
          const int digit = hex ? HexDigit(raw[i]) : (raw[i] >= '0' && raw[i] <= '7' ? raw[i] - '0' : -1);
          if (digit < 0) break;
          value = ((value << (hex ? 4 : 3)) + static_cast<unsigned>(digit)) & 0xFFFF;
          ++i;
        }
        AppendUtf8(current, value);
      } else if (e == '\n' || e == '\r') {
        // A line continued with a backslash: the line end stands for nothing.
        if (i < raw.size() && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e) ++i;
      }
      chopLimit = current.size();
      continue;
    }
    if (c == '"') {
      ++i;
      quoted = true;
      inQuotes = !inQuotes;
      if (!inQuotes) {
        skipBlanks();
        chopLimit = current.size();
      }
      continue;
    }
    if (c == ',' && !inQuotes) {
      std::string separator = current;
      if (!quoted) ChopTrailingBlanks(current, chopLimit);
      separator.erase(0, current.size());
      isList = true;
      items.push_back(current);
      current.clear();
      quoted = false;
      ++i;
      const size_t blanksFrom = i;
      skipBlanks();
      separators.push_back(separator + ',' + std::string(raw.substr(blanksFrom, i - blanksFrom)));
      chopLimit = 0;
      continue;
    }
    current += c;
    ++i;
  }
  if (!quoted) ChopTrailingBlanks(current, chopLimit);
  if (!isList) return TextOfStoredString(current);
  items.push_back(current);
  // An item that starts with a single '@' makes the list one of typed values, which is no text;
  // "@@" stands for an item that starts with '@'.
  std::string joined;
  for (size_t n = 0; n < items.size(); ++n) {
    std::string_view item = items[n];
    if (!item.empty() && item[0] == '@') {
      if (item.size() < 2 || item[1] != '@') return std::nullopt;
      item.remove_prefix(1);
    }
    if (n != 0) joined += separators[n - 1];
    joined += item;
  }
  return joined;
}

// Splits the file into its logical lines as QSettings does: a line ends at a line end outside
// quotes that no backslash escapes; a ';' outside quotes starts a comment.
struct IniLine {
  std::string_view text;
  size_t equalsPos = std::string_view::npos;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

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
      if (i < data.size()) {
        const char e = data[i++];
        if (i < data.size()) {
          const char e2 = data[i];
          if ((e == '\n' && e2 == '\r') || (e == '\r' && e2 == '\n')) ++i;
        }
      }
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == ';') {
      if (i == start + 1) {
        while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
        while (i < data.size() && IsSpace(data[i])) ++i;
        start = i;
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

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Every key of one INI file as QSettings names it ("Setup Revuda-DUZ/Baudrate"), with its raw
// text; a later line with the same key replaces an earlier one.
std::optional<std::map<std::string, std::string>> ReadIniFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string_view view(data);
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  std::map<std::string, std::string> keys;
  std::string section;
  size_t pos = 0;
  IniLine line;
  while (NextIniLine(view, pos, line)) {
    if (line.text.front() == '[') {
      const size_t close = line.text.find(']');
      std::string name(
          Trim(line.text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "general") {
        section.clear();
      } else {
        section = (lower == "%general" ? std::string("general") : UnescapeKey(name)) + "/";
      }
      continue;
    }
    // QSettings finds a group's values only in the group's own section.
    if (line.equalsPos == std::string_view::npos || section.empty()) continue;
    const std::string key = NormalKey(section + UnescapeKey(Trim(line.text.substr(0, line.equalsPos))));
    keys[key] = std::string(line.text.substr(line.equalsPos + 1));
  }
  return keys;
}

}  // namespace

std::optional<std::string> ReadUserStoreValue(const UserStoreKey& where, std::string_view name) {
  const std::string key = NormalKey(std::string(where.group) + "/" + std::string(name));
  for (const std::string& path : StoreFiles(where)) {
    const auto keys = ReadIniFile(path);
    if (!keys) continue;
    const auto found = keys->find(key);
    if (found != keys->end()) return UnescapeValue(found->second);
  }
  return std::nullopt;
}

}  // namespace tarnlink
