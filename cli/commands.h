#pragma once
// The commands of tarnlink-cli. Each returns an exit status (cli/exit_codes.h); results go to
// io.out, status texts and errors to io.err.
#include "cli/cli.h"
#include "cli/operation_log.h"
#include "cli/options.h"
#include "cli/probe_session.h"
#include "cli/progress_line.h"

namespace tarnlink::cli {

struct CommandContext {
  const Options& options;
  CliIo& io;
  ProgressLine& status;
  CommandReport& report;  // for --json and --log
  ProbeContext& probe;    // the link, loader and firmware reader that main built
};

// Says why the command stops, on standard error ("tarnlink-cli: " and why) and as the error of its
// JSON object and log line; returns exitStatus.
int Refused(CommandContext& context, int exitStatus, const std::string& why);

// Opens the channel named by the options (or the stored settings) and identifies the probe.
int ConnectProbe(CommandContext& context, ProbeSession& session);

int RunIdentify(CommandContext& context);
int RunStart(CommandContext& context);
int RunErase(CommandContext& context);
int RunUpdate(CommandContext& context);
int RunSetup(CommandContext& context);
int RunInfo(CommandContext& context);
int RunPorts(CommandContext& context);
int RunBackup(CommandContext& context);
int RunSetupShow(CommandContext& context);

// Reads the probe's firmware region and saves it as an S-record file that update programs back.
// requireImage: a probe without a marked image is a failure (backup); otherwise it is only noted
// and nothing is saved (update --backup, where there is no working image to lose).
int SaveBackup(CommandContext& context, ProbeSession& session, const std::string& file, bool wholeRegion,
               bool requireImage);

}  // namespace tarnlink::cli
