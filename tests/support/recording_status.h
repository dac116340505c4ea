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

  // From the n-th question on (1-based), StopRequested answers yes, as an operator who stopped
  // the operation; 0 never stops. Counts how often it was asked.
  void StopAtQuestion(int n) { stopAt_ = n; }
  bool StopRequested() override { return stopAt_ != 0 && ++questions_ >= stopAt_; }
  int Questions() const { return questions_; }

 private:
  std::vector<std::string> texts_;
  int stopAt_ = 0;
  int questions_ = 0;
};

}  // namespace tarnlink::testing
