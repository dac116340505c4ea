/*
 * Keeps a single static table of commands and answers lookups on it: by the typed word, by the
 * Command value, and for the word alone. The same table builds the Commands section of --help.
 * There, each entry with a usage string gets a line padded to a fixed column, and its summary's
 * continuation lines are indented to that column. Lookups scan in table order, so the first entry
 * with a given word or command wins.
 */
#include "cli/command_table.h"

#include <algorithm>

#include "cli/commands.h"

namespace tarnlink::cli {
namespace {

// The help entry has no usage, summary or run function. FindCommand finds it, but --help's list
// leaves it out.
constexpr CommandEntry kCommandTable[] = {
    {Command::kIdentify, true, "identify", "identify",
     "loader version, loaded and newest firmware versions, serial number, MAC address", 0, 0, RunIdentify},
    {Command::kErase, true, "erase", "erase",
     "erase the whole flash, check the boot and loader sectors, print the CRC\n(asks first unless --yes)", 0,
     0, RunErase},
    {Command::kUpdate, true, "update", "update [FILE]",
     "program FILE, or the newest KV7LNKFW.ddd beside the tool; the file is checked\ncompletely before "
     "anything is erased; skips programming when the probe already\nholds the file's version (unless "
     "--force)",
     0, 1, RunUpdate},
    {Command::kSetup, true, "setup", "setup",
     "write the probe's network setup record and read it back\n(--show: read the record and print its "
     "fields; write nothing)",
     0, 0, RunSetup},
    {Command::kBackup, true, "backup", "backup FILE",
     "save the probe's marked firmware image (or with --all its whole firmware\nregion) as an S-record file "
     "that update FILE programs back",
     1, 1, RunBackup},
    {Command::kStart, true, "start", "start", "leave the loader and start the firmware", 0, 0, RunStart},
    {Command::kInfo, false, "info", "info FILE",
     "offline: records, blocks, data size, image header and its check, version", 1, 1, RunInfo},
    {Command::kPorts, false, "ports", "ports",
     "the serial devices present (driver, USB ids and names, serial number, stable\nby-id name, the COM "
     "names "
     "that reach them, whether you may open them) and\nwhere COM1 to COM19 lead",
     0, 0, RunPorts},
    {Command::kHelp, false, "help", nullptr, nullptr, 0, 0, nullptr},
};

// Where the descriptions of --help's Commands section start.
constexpr size_t kSummaryColumn = 20;

}  // namespace

std::span<const CommandEntry> CommandTable() { return kCommandTable; }

// The whole word must match, so a prefix such as "upd" finds nothing.
const CommandEntry* FindCommand(std::string_view word) {
  const auto it = std::find_if(std::begin(kCommandTable), std::end(kCommandTable),
                               [&](const CommandEntry& entry) { return word == entry.word; });
  return it == std::end(kCommandTable) ? nullptr : &*it;
}

const CommandEntry* EntryOf(Command command) {
  const auto it = std::find_if(std::begin(kCommandTable), std::end(kCommandTable),
                               [&](const CommandEntry& entry) { return entry.command == command; });
  return it == std::end(kCommandTable) ? nullptr : &*it;
}

std::string CommandWordOf(Command command) {
  const CommandEntry* entry = EntryOf(command);
  // A command with no entry yields an empty word instead of a null pointer.
  return entry ? entry->word : std::string();
}

std::string CommandsHelp() {
  std::string text = "Commands:\n";
  for (const CommandEntry& entry : kCommandTable) {
    if (entry.usage == nullptr) continue;
    std::string line = std::string("  ") + entry.usage;
    // Usage is padded to column 20: "  update [FILE]" is 15 characters, so 5 spaces follow before
    // the summary.
    line.resize(kSummaryColumn, ' ');
    for (const char* at = entry.summary; *at != '\0'; ++at) {
      line += *at;
      // Each newline in the summary is followed by 20 spaces, so continuation lines start under
      // the first summary character.
      if (*at == '\n') line.append(kSummaryColumn, ' ');
    }
    text += line + '\n';
  }
  return text;
}

}  // namespace tarnlink::cli
