#pragma once
// Result codes of the link, loader and firmware layers in words, for error messages.
#include <string>

namespace tarnlink::cli {

// "-1201 (no valid answer from the loader)"; an unknown code is given as its number alone.
std::string ResultText(int code);

}  // namespace tarnlink::cli
