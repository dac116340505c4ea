/*
 * Holds the table of every fuzz harness by name, so the libFuzzer entry point and the corpus
 * replay can pick one out; lookup returns null for an unknown name, and a failed check prints its
 * condition and place before aborting.
 */
#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>

#include "fuzz/harness_list.h"

namespace tarnlink::fuzz {

namespace {
constexpr Harness kHarnesses[] = {
    {"envelope", FuzzEnvelope},
    {"dotted_quad", FuzzDottedQuad},
    {"srec_record", FuzzSrecRecord},
    {"srec_reader", FuzzSrecReader},
    {"link_transact", FuzzLinkTransact},
    {"link_open", FuzzLinkOpen},
    {"serial_receive", FuzzSerialReceive},
    {"sim_request", FuzzSimRequest},
    {"cli_command_line", FuzzCliCommandLine},
    {"settings_file", FuzzSettingsFile},
};
}  // namespace

std::span<const Harness> Harnesses() { return kHarnesses; }

const Harness* FindHarness(std::string_view name) {
  // The first match wins, so a repeated name hides later entries.
  for (const Harness& h : kHarnesses)
    if (h.name == name) return &h;
  return nullptr;
}

void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", condition, file, line);
  std::abort();
}

}  // namespace tarnlink::fuzz
