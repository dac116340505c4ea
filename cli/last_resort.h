#pragma once
// The last resort of tarnlink-cli's main: an exception that no command caught would end the tool
// with an abort and a core, which a rig reads as a crash with no cause. It becomes exit status 1
// and one line on standard error that says what was thrown.
#include <functional>
#include <iosfwd>

namespace tarnlink::cli {

// Runs run and returns its exit status; an exception leaving it gives 1 and a message on err.
int RunGuarded(const std::function<int()>& run, std::ostream& err);

}  // namespace tarnlink::cli
