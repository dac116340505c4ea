#pragma once
// What a command-line program needs to know about where its output goes and what time it is.
#include <ctime>
#include <string>
#include <vector>

namespace tarnlink {

// Whether standard error is a terminal (a console window on Windows), where a progress bar can be
// redrawn in place; false for a file or a pipe.
bool StandardErrorIsTerminal();

// The local calendar time of a moment; a zero time when it cannot be converted.
std::tm LocalTime(std::time_t moment);

// The program's arguments after its name, in UTF-8. Windows hands main() its arguments in the
// ANSI code page, where a file name outside it arrives changed ("Ω" as "O"); they are read from
// the wide command line there instead.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace tarnlink
