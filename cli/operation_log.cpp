/*
 * Builds the two JSON shapes of one finished command: the --json object, which extends the
 * command's own fields, and the --log record, which has a fixed member list with null for anything
 * unknown. Both derive result and the status text the same way, and OperationLog writes each
 * record as one appended line.
 */
#include "cli/operation_log.h"

#include <ctime>

#include "ops/version_text.h"

namespace tarnlink::cli {
namespace {

Json VersionOrNull(std::optional<uint16_t> version) { return version ? Json(VersionText(*version)) : Json(); }

std::string UtcTime(int64_t unixMs) {
  // Milliseconds split into whole seconds for the calendar fields and a remainder for the
  // fraction: 1500 gives seconds 01 and fraction .500.
  const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(unixMs % 1000));
  return text;
}

// The result code agrees with the exit status: a failure is never reported as 0.
Json ResultCode(const CommandReport& report, int exitStatus) {
  if (report.code != 0) return report.code;
  // A zero code with a failed exit status means no operation code describes the failure, so null
  // is written instead of a misleading 0.
  return exitStatus == 0 ? Json(0) : Json();
}

}  // namespace

Json CommandObject(const std::string& command, const CommandReport& report, int exitStatus,
                   uint64_t durationMs, const std::string& statusText) {
  // Starts from a copy of the command's fields; because Set keeps a member's position, command,
  // status and the rest follow them or overwrite a same-named field in place.
  Json object = report.fields;
  object.Set("command", command);
  // The command's own result text wins; the last status text stands in only when the command set
  // none, and an empty result becomes null.
  const std::string& resultText = report.resultText.empty() ? statusText : report.resultText;
  object.Set("status", resultText.empty() ? Json() : Json(resultText));
  object.Set("result", ResultCode(report, exitStatus));
  object.Set("exitStatus", exitStatus);
  object.Set("durationMs", durationMs);
  if (!report.error.empty()) object.Set("error", report.error);
  return object;
}

Json LogRecord(const std::string& command, const CommandReport& report, int exitStatus, uint64_t durationMs,
               const std::string& statusText, int64_t unixMs) {
  Json record = Json::Object();
  record.Set("time", UtcTime(unixMs));
  record.Set("operation", command);
  record.Set("port", report.port.empty() ? Json() : Json(report.port));
  if (report.before) {
    record.Set("serialNumber", report.before->serialNumber);
    record.Set("mac", report.before->MacAddress());
    record.Set("loaderVersion", VersionText(report.before->loaderVersion));
    record.Set("versionBefore", VersionText(report.before->loadedVersion));
  } else {
    record.Set("serialNumber", Json())
        .Set("mac", Json())
        .Set("loaderVersion", Json())
        .Set("versionBefore", Json());
  }
  record.Set("versionAfter", VersionOrNull(report.versionAfter));
  record.Set("file", report.file.empty() ? Json() : Json(report.file));
  record.Set("fileVersion", VersionOrNull(report.fileVersion));
  record.Set("result", ResultCode(report, exitStatus));
  const std::string& resultText = report.resultText.empty() ? statusText : report.resultText;
  record.Set("resultText", resultText.empty() ? Json() : Json(resultText));
  record.Set("exitStatus", exitStatus);
  record.Set("durationMs", durationMs);
  if (!report.error.empty()) record.Set("error", report.error);
  return record;
}

std::string OperationLog::Open(const std::string& path) { return file_.Open(path); }

bool OperationLog::Append(const std::string& line) { return file_.Append(line + '\n'); }

}  // namespace tarnlink::cli
