#pragma once
// The operator's one-line status text. Long operations write their progress into it; the only
// operation is replacing the whole text, which must show at once.
#include <string_view>

namespace tarnlink {

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  virtual void SetText(std::string_view text) = 0;
};

}  // namespace tarnlink
