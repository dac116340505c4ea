// Link::Open's reading of a ChannelSpec text, with the scripted line and socket behind it: only a
// first token beginning "COM" or a backslash opens the serial channel (with that token as the
// port name), only "NETWORK" and a second token opens the network channel (with that address),
// anything else is refused with -1202 and touches no medium.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_list.h"
#include "fuzz/scripted_medium.h"
#include "link/link.h"

namespace tarnlink::fuzz {
namespace {

// At most 80 characters (a NUL ends the text), split at runs of spaces, at most three tokens.
std::vector<std::string> Tokens(std::string_view spec) {
  spec = spec.substr(0, std::min(spec.find('\0'), size_t{80}));
  std::vector<std::string> tokens;
  std::string token;
  for (char c : spec) {
    if (c != ' ') {
      token += c;
    } else if (!token.empty()) {
      tokens.push_back(token);
      token.clear();
    }
  }
  if (!token.empty()) tokens.push_back(token);
  if (tokens.size() > 3) tokens.resize(3);
  return tokens;
}

}  // namespace

// The whole input is the ChannelSpec; the media answer the start-up at once.
void FuzzLinkOpen(const uint8_t* data, size_t size) {
  const std::string_view spec(reinterpret_cast<const char*>(data), size);
  ScriptedMedia media(nullptr, 0);
  const int rc = media.link.Open(spec);
  FUZZ_CHECK(media.link.IsOpen() == (rc == 0));

  const std::vector<std::string> tokens = Tokens(spec);
  // A COM name, a Windows port name or a device path opens the serial channel.
  const bool serial = !tokens.empty() && (tokens[0].starts_with("COM") || tokens[0].starts_with('\\') ||
                                          tokens[0].starts_with('/'));
  const bool network = !serial && tokens.size() > 1 && tokens[0] == "NETWORK";
  if (serial) {
    FUZZ_CHECK(rc == 0);
    FUZZ_CHECK(media.serial.opens == 1 && media.serial.openedName == tokens[0]);
    FUZZ_CHECK(media.udp.resolved.empty());
  } else if (network) {
    FUZZ_CHECK(rc == 0 || (rc == kBadArgument && tokens[1] == "no-such-host"));
    FUZZ_CHECK(!media.udp.resolved.empty() && media.udp.resolved.front() == tokens[1]);
    FUZZ_CHECK(media.serial.opens == 0);
  } else {
    FUZZ_CHECK(rc == kBadArgument);
    FUZZ_CHECK(media.serial.opens == 0 && media.udp.resolved.empty());
  }
  media.link.Close();
  FUZZ_CHECK(!media.link.IsOpen());
}

}  // namespace tarnlink::fuzz
