#pragma once
// A StatusLine that keeps every text it was shown, in order, so tests can check what the
// operator would have read. Runs that only want the last text (the bench's update runs, whose
// memory is measured, and the fault soak) keep only that one.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ops/operator_texts.h"

namespace tarnlink::testing {

class RecordingStatus : public OperatorStatusLine {
 public:
  enum class Keep { kEveryText, kCurrentText };
  explicit RecordingStatus(Keep keep = Keep::kEveryText) : keep_(keep) {}

  void SetText(std::string_view text) override;

  // Every text shown, in order; with Keep::kCurrentText only the current one.
  const std::vector<std::string>& Texts() const { return texts_; }
  // The text the line shows now (empty before the first SetText).
  std::string Current() const;
  void Clear() { texts_.clear(); }

  // From the n-th question on (1-based), StopRequested answers yes, as an operator who stopped
  // the operation; 0 never stops. Counts how often it was asked.
  void StopAtQuestion(int n) { stopAt_ = n; }
  // StopRequested answers yes whenever condition holds (for a stop tied to what the operation
  // has done, such as the frames sent), besides StopAtQuestion.
  void StopWhen(std::function<bool()> condition) { stopWhen_ = std::move(condition); }
  bool StopRequested() override;
  int Questions() const { return questions_; }

 private:
  Keep keep_;
  std::vector<std::string> texts_;
  int stopAt_ = 0;
  int questions_ = 0;
  std::function<bool()> stopWhen_;
};

}  // namespace tarnlink::testing
