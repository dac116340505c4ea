#pragma once
// Reaching the probe's loader from the command line: the channel comes from the options, else from
// the dialog's stored settings, and is connected the way the dialog's Connect does it (repeated
// open and identify), except that only the address given is ever tried.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/settings.h"
#include "cli/options.h"
#include "loader/status_line.h"

namespace tarnlink::cli {

struct ChannelChoice {
  int portNumber = 0;   // 0 = NETWORK, 1 to 19 = COMn
  int speedIndex = 0;
  std::string address;  // NETWORK only
  std::string Describe() const;  // "NETWORK 127.0.0.5" or "COM3 at 115200 bit/s"
};

// The channel from the options, each absent value from the stored settings. Empty error when
// usable; otherwise what is missing and how to give it.
struct ChannelResolution {
  ChannelChoice choice;
  std::string error;
};
ChannelResolution ResolveChannel(const Options& options, const SetupSettings& stored);

struct ProbeIdentity {
  uint16_t loaderVersion = 0;
  uint16_t firmwareVersion = 0;
  std::string serialNumber;
};

// One connected probe; the channel is closed when the session ends.
class ProbeSession {
 public:
  ProbeSession() = default;
  ~ProbeSession();
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  // Up to `attempts` rounds of open and identify. Writes the dialog's status texts into status
  // and, on failure, the cause and the next step into err. Returns an exit status.
  int Connect(const ChannelChoice& channel, int attempts, StatusLine& status, std::ostream& err);

  // Asks the loader for its identity again (after programming, for instance).
  int Reidentify();

  const ProbeIdentity& Identity() const { return identity_; }

 private:
  ProbeIdentity identity_;
};

}  // namespace tarnlink::cli
