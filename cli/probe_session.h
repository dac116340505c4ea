#pragma once
// Reaching the probe's loader from the command line: the channel comes from the options, else from
// the dialog's stored settings, and is connected the way the dialog's Connect does it (repeated
// open and identify), except that only the address given is ever tried.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "cli/options.h"
#include "loader/status_line.h"
#include "ops/probe_ops.h"
#include "settings/setup_settings.h"

namespace tarnlink::cli {

struct ChannelChoice {
  int portNumber = 0;  // 0 = NETWORK, 1 to 19 = COMn, -1 = the serial device path below
  int speedIndex = 0;
  std::string device;            // --port /dev/...: the device path as given
  std::string address;           // NETWORK only
  std::string Describe() const;  // "NETWORK 127.0.0.5", "COM3 at 115200 bit/s", "/dev/ttyUSB0 at 9600 bit/s"
  std::string PortName() const;  // "NETWORK", "COM3" or the device path
};

// The channel from the options, each absent value from the stored settings. Empty error when
// usable; otherwise what is missing and how to give it.
struct ChannelResolution {
  ChannelChoice choice;
  std::string error;
};
ChannelResolution ResolveChannel(const Options& options, const SetupSettings& stored);

// One connected probe, reached through context; the channel is closed when the session ends.
class ProbeSession {
 public:
  explicit ProbeSession(ProbeContext& context) : context_(context) {}
  ~ProbeSession();
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  // Up to `attempts` rounds of open and identify at the one address given. Writes the dialog's
  // status texts into status and, on failure, the cause and the next step into err. Returns an
  // exit status.
  int Connect(const ChannelChoice& channel, int attempts, StatusLine& status, std::ostream& err);

  const ProbeIdentity& Identity() const { return identity_; }
  // The last connect's result code: 0, or the failing open's or identify's code.
  int ConnectCode() const { return connectCode_; }
  // What an operation learned about the probe (Update identifies it again).
  void Learned(const ProbeIdentity& identity) { identity_ = identity; }
  ProbeContext& Context() { return context_; }

 private:
  ProbeContext& context_;
  ProbeIdentity identity_;
  int connectCode_ = 0;
};

}  // namespace tarnlink::cli
