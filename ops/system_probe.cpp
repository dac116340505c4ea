/*
 * Owns the platform objects, the link, the loader and the reader, and builds the context over
 * them. The context is declared last, so the members it refers to are already built when it takes
 * references to them.
 */
#include "ops/system_probe.h"

#include <utility>
#include <vector>

namespace tarnlink {

namespace {

std::vector<std::filesystem::path> FirmwareDirectories(std::filesystem::path toolDirectory,
                                                       std::filesystem::path userDirectory) {
  std::vector<std::filesystem::path> directories{std::move(toolDirectory)};
  // An empty user folder is left out, and only the tool's folder is searched.
  if (!userDirectory.empty()) directories.push_back(std::move(userDirectory));
  return directories;
}

}  // namespace

SystemProbe::SystemProbe(std::filesystem::path toolDirectory, std::filesystem::path userDirectory)
    : context_(link_, loader_, reader_,
               FirmwareDirectories(std::move(toolDirectory), std::move(userDirectory))) {}

}  // namespace tarnlink
