// setup: write the probe's network setup record and verify it.
#include <algorithm>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "loader/setup_record.h"
#include "ops/probe_ops.h"
#include "settings/setup_settings.h"

namespace tarnlink::cli {
namespace {

struct SetupValue {
  const char* option;
  const char* label;  // the dialog's field label
  std::string text;
  bool isAddress;
};

// The characters of a UTF-8 text: every byte that does not continue a sequence.
size_t Utf8Characters(const std::string& text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Why a value cannot go into the setup record; empty when it can.
std::string Problem(const SetupValue& value) {
  const std::string field = std::string(value.option) + " (" + value.label + "): ";
  if (value.isAddress && !IsStrictDottedQuad(value.text))
    return field + "\"" + value.text +
           "\" is not an IPv4 address; give four numbers 0 to 255 separated by dots.";
  // The record keeps the name's bytes, so a name of letters outside ASCII reaches the limit sooner.
  if (!value.isAddress && value.text.size() > kMaxConfigFileChars) {
    const size_t characters = Utf8Characters(value.text);
    std::string counted = "the name has " + std::to_string(value.text.size()) + " bytes";
    if (characters != value.text.size()) counted += " (" + std::to_string(characters) + " characters)";
    return field + counted + "; the probe keeps at most " + std::to_string(kMaxConfigFileChars) + " bytes.";
  }
  return {};
}

std::string Given(const std::optional<std::string>& option, const std::string& stored) {
  return option ? *option : stored;
}

}  // namespace

int RunSetup(CommandContext& context) {
  const Options& o = context.options;
  if (o.show) return RunSetupShow(context);
  const SetupSettings stored = LoadSetupSettings(context.io.err, "tarnlink-cli");
  const SetupValue values[] = {
      {"--ip", "TARN IP Address", Given(o.ip, stored.tarnIp), true},
      {"--mask", "Subnet Mask", Given(o.mask, stored.subnet), true},
      {"--gateway", "Default Gateway", Given(o.gateway, stored.gateway), true},
      {"--host", "Config - Host IP Address", Given(o.host, stored.hostIp), true},
      {"--config", "Configuration file", Given(o.config, stored.configFile), false},
  };
  // Every value is checked before the probe is touched: the loader would store a malformed
  // address as 255.255.255.255 and cut a long file name without a word.
  for (const auto& value : values) {
    if (const std::string problem = Problem(value); !problem.empty()) {
      Refused(context, kExitUsage, problem);
      context.io.err << "  Nothing was sent.\n";
      return kExitUsage;
    }
  }

  ProbeSession session(context.probe);
  if (const int status = ConnectProbe(context, session); status != kExitOk) return status;
  context.status.Finish();
  for (const auto& value : values) context.io.err << "  " << value.label << ": " << value.text << '\n';
  const SetupValues setup{values[0].text, values[1].text, values[2].text, values[3].text, values[4].text};
  const WriteSetupResult result = OpWriteSetup(session.Context(), context.status, setup);
  context.report.code = result.code;
  context.report.fields.Set("ip", setup.tarnIp)
      .Set("mask", setup.subnet)
      .Set("gateway", setup.gateway)
      .Set("host", setup.hostIp)
      .Set("config", setup.configFile);
  if (!result.Passed()) {
    context.status.SetText(result.statusText);
    context.status.SetText(result.messageText);
    context.io.err << "  " << ResultText(result.code) << '\n';
    return kExitFailed;
  }
  context.status.Finish();
  context.report.resultText = result.statusText;
  context.io.out << result.statusText << '\n';
  return kExitOk;
}

}  // namespace tarnlink::cli
