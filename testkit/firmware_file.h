#pragma once
// A firmware file as the tests put one into a firmware folder: the image tarnix-mkfw makes from
// these options, as S-records padded to the least size a firmware file has, named KV7LNKFW.ddd.
#include <filesystem>

#include "testkit/temp_dir.h"
#include "tools/mkfw.h"

namespace tarnlink::testing {

// Writes it into folder; its full path.
std::filesystem::path WriteFirmwareFile(const TempDir& folder, const mkfw::ImageOptions& options);

}  // namespace tarnlink::testing
