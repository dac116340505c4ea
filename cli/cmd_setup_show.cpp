// setup --show: the probe's setup record as it stands, before anything overwrites it.
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "ops/probe_reads.h"

namespace tarnlink::cli {

int RunSetupShow(CommandContext& context) {
  ProbeSession session(context.probe);
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  context.status.Finish();
  const ReadSetupResult read = OpReadSetup(session.Context());
  if (!read.Passed()) {
    context.io.err << "tarnlink-cli: reading the setup record failed: " << ResultText(read.code) << '\n';
    return kExitFailed;
  }
  const SetupRecordView& record = read.record;
  if (record.state == SetupRecordView::State::kErased) {
    context.io.out << "The setup record is erased: no network setup is stored in the probe.\n";
    return kExitOk;
  }
  if (record.state == SetupRecordView::State::kMalformed)
    context.io.out << "The setup record is malformed (" << record.problem
                   << "); the fields below are its bytes read as a record.\n";
  context.io.out << "TARN IP Address: " << record.tarnIp << '\n'
                 << "Subnet Mask: " << record.subnet << '\n'
                 << "Default Gateway: " << record.gateway << '\n'
                 << "Config - Host IP Address: " << record.hostIp << '\n'
                 << "Configuration file: " << record.configFile << '\n'
                 << "MAC: " << record.macAddress << '\n';
  return record.state == SetupRecordView::State::kValid ? kExitOk : kExitFailed;
}

}  // namespace tarnlink::cli
