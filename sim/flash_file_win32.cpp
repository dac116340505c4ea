// The flash image file on Windows: read whole, and saved through a temporary file that is flushed
// and closed before it replaces the image, so that a program killed at any moment leaves either the
// old image or the new one.
#include <process.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "sim/flash_model.h"

namespace tarnlink::sim {

FlashModel::LoadResult FlashModel::Load(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return LoadResult::kMissing;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + (ec ? ": " + ec.message() : std::string());
    return LoadResult::kFailed;
  }
  std::vector<uint8_t> image(kFlashBytes + 1);
  in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (in.bad()) {
    *error = "cannot read " + path;
    return LoadResult::kFailed;
  }
  if (static_cast<size_t>(in.gcount()) != kFlashBytes) {
    // Never taken as a flash image, and never overwritten: it may be someone's other file.
    *error = path + " is not a flash image: it must hold exactly " + std::to_string(kFlashBytes) + " bytes";
    return LoadResult::kFailed;
  }
  image.resize(kFlashBytes);
  bytes_ = std::move(image);
  return LoadResult::kLoaded;
}

bool FlashModel::SaveAtomically(const std::string& path, std::string* error) const {
  const std::string temp = path + ".tmp." + std::to_string(::_getpid());
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = "cannot create " + temp;
      return false;
    }
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    out.close();
    if (!out) {
      *error = "cannot write " + temp;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  // Replaces an image already there in one step.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    *error = "cannot rename onto " + path + ": " + ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace tarnlink::sim
