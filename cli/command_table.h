#pragma once
// The commands of tarnlink-cli in one table. The parser, --help, the JSON object, the log and the
// dispatch all read it, so a command is added, named or described in one place.
#include <cstddef>
#include <span>
#include <string>

#include "cli/options.h"

namespace tarnlink::cli {

struct CommandContext;

struct CommandEntry {
  Command command;
  bool talksToProbe;    // opens a channel: the channel options and --log belong to it
  const char* word;     // as typed on the command line, and as "command" in JSON and the log
  const char* usage;    // as --help lists it ("update [FILE]"); nullptr: not listed
  const char* summary;  // --help's description; a '\n' starts a continuation line
  size_t minOperands;   // FILE operands after the command word
  size_t maxOperands;
  int (*run)(CommandContext&);
};

std::span<const CommandEntry> CommandTable();

// The entry of a command word; nullptr when none has that word.
const CommandEntry* FindCommand(std::string_view word);
// The entry of a command; nullptr for kNone and kVersion.
const CommandEntry* EntryOf(Command command);
// The command's word, empty for a command line without one.
std::string CommandWordOf(Command command);

// The Commands section of --help, one entry after the other.
std::string CommandsHelp();

}  // namespace tarnlink::cli
