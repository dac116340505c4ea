#include <algorithm>
#include <ostream>
#include <vector>

#include "cli/serial_advice.h"
#include "platform/com_ports.h"
#include "platform/device_access.h"
#include "platform/port_names.h"

namespace tarnlink::cli {

// Windows names its ports itself: a COM number that is not there is a different adapter, a
// different USB socket or a missing driver, and a port that is there but will not open is held by
// another program (Windows gives a COM port to one program at a time).
void ExplainSerialOpenFailure(const std::string& com, const std::string& /*device*/, std::ostream& err) {
  const std::vector<std::string> present = PresentComPorts();
  if (std::find(present.begin(), present.end(), com) == present.end()) {
    err << "  " << com << " is not present on this machine";
    if (present.empty()) {
      err << "; it has no COM ports.\n";
    } else {
      err << "; present are";
      for (const std::string& name : present) err << ' ' << name;
      err << ".\n";
    }
    err << "  Next step: connect the probe's serial adapter and look up its COM number in the Device\n"
        << "  Manager (Ports (COM & LPT)), then pass it with --port ('tarnlink-cli ports' lists them).\n";
    return;
  }
  if (const std::string refused = SerialDeviceAccessError(ResolvePortName(com)); !refused.empty()) {
    err << "  " << com << " is present but cannot be opened: " << refused << "\n"
        << "  Next step: close the program that holds " << com << " (a terminal program, another Tarnlink);\n"
        << "  Windows lets one program at a time open a COM port.\n";
    return;
  }
  err << "  " << com << " opened, but the loader did not confirm the line speed.\n"
      << "  Next step: check the cable and that the probe is powered and in its loader; try another "
         "--speed.\n"
      << "  If " << com << " is not the probe's port, pass the right one with --port ('tarnlink-cli ports'\n"
      << "  lists the COM ports present).\n";
}

}  // namespace tarnlink::cli
