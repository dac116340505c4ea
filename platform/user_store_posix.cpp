// The dialog's per-user store on Linux: the INI file that QSettings kept for "Korvane" /
// "Tarnlink". Whatever lies at its path (a directory, a device, a pipe, a link loop, a huge or
// binary file) is read without blocking or throwing, and passed over with the reason why.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <system_error>

#include "platform/ini_text.h"
#include "platform/user_store.h"

namespace tarnlink {
namespace {

// The dialog writes a few hundred bytes; a file far beyond that is not its settings.
constexpr size_t kMaxStoreBytes = size_t{1} << 20;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Closes the descriptor on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config; empty when neither is known.
std::string UserFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.config";
  return {};
}

std::string ApplicationFile(const std::string& folder, const UserStoreKey& where) {
  return folder + "/" + std::string(where.organisation) + "/" + std::string(where.application) + ".conf";
}

// The places QSettings looks, most specific first: the application's file, then the
// organisation's file, first in the user's configuration folder, then in the system's.
std::vector<std::string> StoreFiles(const UserStoreKey& where) {
  std::vector<std::string> files;
  for (const std::string& folder : {UserFolder(), std::string("/etc/xdg")}) {
    if (folder.empty()) continue;
    files.push_back(ApplicationFile(folder, where));
    files.push_back(folder + "/" + std::string(where.organisation) + ".conf");
  }
  return files;
}

enum class FileState {
  kRead,
  kAbsent,
  kUnusable,    // a regular file whose content is no settings file: it may be replaced
  kUnreadable,  // not a regular file, or it cannot be read: left alone
};

struct StoreFile {
  FileState state = FileState::kAbsent;
  std::string data;
  std::string why;
};

StoreFile Refused(FileState state, std::string why) { return {state, {}, std::move(why)}; }

// Reads a regular file of at most kMaxStoreBytes whole; a pipe or device is never read from.
StoreFile ReadContent(int fd) {
  StoreFile file{FileState::kRead, {}, {}};
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Refused(FileState::kUnreadable, "cannot be read: " + ErrnoText(errno));
    if (n == 0) break;
    file.data.append(buffer, static_cast<size_t>(n));
    if (file.data.size() > kMaxStoreBytes) return Refused(FileState::kUnusable, "is larger than 1 MiB");
  }
  if (file.data.find('\0') != std::string::npos) return Refused(FileState::kUnusable, "holds binary data");
  return file;
}

StoreFile ReadStoreFile(const std::string& path) {
  // Non-blocking, so that a pipe without a writer does not hold the tool up at the open.
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    return Refused(FileState::kUnreadable, "cannot be opened: " + ErrnoText(errno));
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0)
    return Refused(FileState::kUnreadable, "cannot be read: " + ErrnoText(errno));
  if (S_ISDIR(info.st_mode)) return Refused(FileState::kUnreadable, "is a directory");
  if (!S_ISREG(info.st_mode)) return Refused(FileState::kUnreadable, "is not a regular file");
  if (static_cast<unsigned long long>(info.st_size) > kMaxStoreBytes)
    return Refused(FileState::kUnusable, "is larger than 1 MiB");
  return ReadContent(fd.get());
}

// Takes the group's values from one file's keys, unless an earlier file already had them.
void TakeGroupValues(const StoreFile& file, const std::string& path, const std::string& prefix,
                     std::set<std::string>& seen, UserStoreRead& result) {
  for (const auto& [key, raw] : ini::ParseKeys(file.data)) {
    if (!key.starts_with(prefix)) continue;
    const std::string name = key.substr(prefix.size());
    if (name.find('/') != std::string::npos || !seen.insert(name).second) continue;
    if (auto text = ini::UnescapeValue(raw)) result.values.emplace(name, UserStoreValue{*text, path});
  }
}

}  // namespace

UserStoreRead ReadUserStoreGroup(const UserStoreKey& where) {
  UserStoreRead result;
  const std::string prefix = ini::NormalKey(where.group) + "/";
  std::set<std::string> seen;
  for (const std::string& path : StoreFiles(where)) {
    const StoreFile file = ReadStoreFile(path);
    if (file.state == FileState::kAbsent) continue;
    if (file.state != FileState::kRead) {
      result.problems.push_back({path, file.why});
      continue;
    }
    TakeGroupValues(file, path, prefix, seen, result);
  }
  return result;
}

namespace {

// The file to replace: the target of a symbolic link, so that a linked settings file stays linked.
std::string WriteTarget(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes the new text beside the file and renames it over the file in one step, so that a
// reader sees the old text or the new one, never a part; the file keeps its permissions.
bool ReplaceFile(const std::string& path, const std::string& text, std::string& why) {
  const std::string temporary = path + ".new-" + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    why = temporary + " cannot be created: " + ErrnoText(errno);
    return false;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) fchmod(fd, info.st_mode & 07777);
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  const int writeError = errno;
  if (close(fd) != 0 || !written) {
    why = temporary + " cannot be written: " + ErrnoText(writeError);
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    why = path + " cannot be replaced: " + ErrnoText(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Creates the folder and those above it that are missing.
bool MakeFolders(const std::string& folder, std::string& why) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      why = part + " cannot be created: " + ErrnoText(errno);
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

// The file's text with the group's values set. A file whose last line leaves a quote open would
// swallow a section added after it: when the merged text does not read back as written, the
// group's values go into a file of their own (QSettings, too, writes only what it could read).
std::string MergedText(std::string_view data, std::string_view group,
                       const std::vector<std::pair<std::string, std::string>>& values) {
  std::string text = ini::MergeGroup(data, group, values);
  const auto keys = ini::ParseKeys(text);
  const std::string prefix = ini::NormalKey(group) + "/";
  for (const auto& [name, raw] : values) {
    const auto found = keys.find(ini::NormalKey(prefix + name));
    if (found == keys.end() || found->second != raw) return ini::MergeGroup("", group, values);
  }
  return text;
}

}  // namespace

bool WriteUserStoreGroup(const UserStoreKey& where, std::span<const UserStoreEntry> entries,
                         std::string& why) {
  const std::string folder = UserFolder();
  if (folder.empty()) {
    why = "no configuration folder: neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  const std::string path = WriteTarget(ApplicationFile(folder, where));
  const StoreFile current = ReadStoreFile(path);
  if (current.state == FileState::kUnreadable) {
    why = path + " " + current.why;
    return false;
  }
  std::vector<std::pair<std::string, std::string>> values;
  for (const UserStoreEntry& entry : entries) {
    values.emplace_back(entry.name,
                        entry.number ? std::to_string(*entry.number) : ini::EscapeValue(entry.text));
  }
  const std::string text =
      MergedText(current.state == FileState::kRead ? current.data : "", where.group, values);
  return MakeFolders(path.substr(0, path.rfind('/')), why) && ReplaceFile(path, text, why);
}

}  // namespace tarnlink
