// setup --show: the probe's setup record as it stands, before anything overwrites it.
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "ops/probe_reads.h"

namespace tarnlink::cli {
namespace {

// The record's five fields and the MAC address, under the names setup gives them.
void ReportRecord(CommandContext& context, const SetupRecordView& record) {
  // Erased flash and a name without its terminator hold bytes that are not text: shown escaped.
  context.io.out << "TARN IP Address: " << PrintableText(record.tarnIp) << '\n'
                 << "Subnet Mask: " << PrintableText(record.subnet) << '\n'
                 << "Default Gateway: " << PrintableText(record.gateway) << '\n'
                 << "Config - Host IP Address: " << PrintableText(record.hostIp) << '\n'
                 << "Configuration file: " << PrintableText(record.configFile) << '\n'
                 << "MAC: " << PrintableText(record.macAddress) << '\n';
  // The report fields take the raw texts, not the escaped forms printed above.
  context.report.fields.Set("ip", record.tarnIp)
      .Set("mask", record.subnet)
      .Set("gateway", record.gateway)
      .Set("host", record.hostIp)
      .Set("config", record.configFile)
      .Set("mac", record.macAddress);
}

}  // namespace

// Identifies the probe, then reads the record and acts on its state. An erased record exits 0 with
// no field values. A malformed one prints its fields but exits 1, with its problem as the report's
// error. A valid one prints them and exits 0.
int RunSetupShow(CommandContext& context) {
  ProbeSession session(context.probe);
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  context.status.Finish();
  const ReadSetupResult read = OpReadSetup(session.Context());
  context.report.code = read.code;
  // A failed read stops before any field is reported; its result code stays in the report.
  if (!read.Passed()) {
    context.io.err << "tarnlink-cli: reading the setup record failed: " << ResultText(read.code) << '\n';
    context.report.resultText = "reading the setup record failed";
    return kExitFailed;
  }
  const SetupRecordView& record = read.record;
  // An erased record is reported as a state, not an error: exit 0 and no field values.
  if (record.state == SetupRecordView::State::kErased) {
    context.report.fields.Set("record", "erased");
    context.report.resultText = "The setup record is erased: no network setup is stored in the probe.";
    context.io.out << context.report.resultText << '\n';
    return kExitOk;
  }
  if (record.state == SetupRecordView::State::kMalformed) {
    context.report.fields.Set("record", "malformed").Set("problem", record.problem);
    context.report.resultText = "The setup record is malformed (" + record.problem + ")";
    context.report.error = context.report.resultText;
    // Malformed fields are still printed so the operator can see the bytes behind the problem.
    context.io.out << context.report.resultText << "; the fields below are its bytes read as a record.\n";
  } else {
    context.report.fields.Set("record", "valid");
    context.report.resultText = "The setup record is valid";
  }
  ReportRecord(context, record);
  // Only a valid record exits 0 here; the erased case has already returned above.
  return record.state == SetupRecordView::State::kValid ? kExitOk : kExitFailed;
}

}  // namespace tarnlink::cli
