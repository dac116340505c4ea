/*
 * Records the status texts shown and answers stop questions by question count or by a condition.
 */
#include "testkit/recording_status.h"

namespace tarnlink::testing {

void RecordingStatus::SetText(std::string_view text) {
  // With kCurrentText the list is emptied first, so it holds at most one text.
  if (keep_ == Keep::kCurrentText) texts_.clear();
  texts_.emplace_back(text);
}

bool RecordingStatus::StopRequested() {
  // Because of the short-circuit, questions_ counts only while stopAt_ is nonzero. With
  // StopAtQuestion(3), the third and later calls return true.
  const bool atQuestion = stopAt_ != 0 && ++questions_ >= stopAt_;
  return atQuestion || (stopWhen_ && stopWhen_());
}

std::string RecordingStatus::Current() const { return texts_.empty() ? std::string() : texts_.back(); }

}  // namespace tarnlink::testing
