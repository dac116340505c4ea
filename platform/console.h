#pragma once
// What a command-line program needs to know about where its output goes and what time it is.
#include <ctime>

namespace tarnlink {

// Whether standard error is a terminal (a console window on Windows), where a progress bar can be
// redrawn in place; false for a file or a pipe.
bool StandardErrorIsTerminal();

// The local calendar time of a moment; a zero time when it cannot be converted.
std::tm LocalTime(std::time_t moment);

}  // namespace tarnlink
