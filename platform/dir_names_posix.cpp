/*
 * Lists a directory's entry names through std::filesystem, without throwing.
 */
#include <system_error>

#include "platform/dir_names.h"

namespace tarnlink {

std::vector<std::string> DirectoryEntryNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  // increment(ec) rather than ++, so a read error ends the loop with the names found so far.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace tarnlink
