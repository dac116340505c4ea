// ports: the COM ports that this machine has now. Windows names its ports itself, so there is no
// device map to show, only which names exist and which of them the tool can reach.
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "platform/com_ports.h"

namespace tarnlink::cli {

int RunPorts(CommandContext& context) {
  std::ostream& out = context.io.out;
  const std::vector<std::string> present = PresentComPorts();
  if (present.empty()) {
    out << "No COM ports are present.\n"
        << "Connect the probe's serial adapter; the Device Manager shows its COM number under\n"
        << "Ports (COM & LPT).\n";
    return kExitOk;
  }
  out << "COM ports present:\n";
  for (const std::string& name : present) {
    std::string line = name;
    // The dialog's Port list, and so --port, ends at COM19.
    if (!ParsePortName(name)) {
      line.resize(7, ' ');
      line += "above COM19: neither the dialog nor --port reaches it";
    }
    out << line << '\n';
  }
  return kExitOk;
}

}  // namespace tarnlink::cli
