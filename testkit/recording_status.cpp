#include "testkit/recording_status.h"

namespace tarnlink::testing {

void RecordingStatus::SetText(std::string_view text) {
  if (keep_ == Keep::kCurrentText) texts_.clear();
  texts_.emplace_back(text);
}

std::string RecordingStatus::Current() const { return texts_.empty() ? std::string() : texts_.back(); }

}  // namespace tarnlink::testing
