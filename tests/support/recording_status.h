#pragma once
// A StatusLine that keeps every text it was shown, in order, so tests can check what the
// operator would have read.
#include <string>
#include <string_view>
#include <vector>

#include "loader/status_line.h"

namespace tarnlink::testing {

class RecordingStatus : public StatusLine {
 public:
  void SetText(std::string_view text) override;

  const std::vector<std::string>& Texts() const { return texts_; }
  // The text the line shows now (empty before the first SetText).
  std::string Current() const;
  void Clear() { texts_.clear(); }

 private:
  std::vector<std::string> texts_;
};

}  // namespace tarnlink::testing
