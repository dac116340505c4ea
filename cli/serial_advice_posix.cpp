/*
 * Explains on POSIX why a serial channel failed, testing causes from the most certain to the
 * least: a given path that is absent, a device another process holds, a mapped device that is
 * absent, a device the user may not open, a device that is no terminal, and finally a line that
 * opened but whose speed was never confirmed. Each branch writes the reason and a next step to err
 * and returns, so exactly one explanation is printed.
 */
#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/serial_advice.h"
#include "platform/device_access.h"
#include "platform/port_names.h"
#include "platform/serial_devices.h"

namespace tarnlink::cli {

// Both usual fixes are named: the dialout group for permissions and the device map for a COM name
// that points at the wrong device.
void ExplainSerialOpenFailure(const std::string& com, const std::string& devicePath, std::ostream& err) {
  // A COM name is looked up through the port map; a device path is used as given.
  const std::filesystem::path device =
      devicePath.empty() ? ResolvePortName(com) : std::filesystem::path(devicePath);
  // Built up front, but only the COM-name advice prints it.
  const std::string mapLink = (PortMapDirectory() / com).string();
  // The error_code form of exists does not throw; a failed check counts as absent.
  std::error_code ec;
  if (!devicePath.empty() && !std::filesystem::exists(device, ec)) {
    err << "  " << device.string() << " does not exist.\n"
        << "  Next step: 'tarnlink-cli ports' lists the serial devices present and the COM names that reach "
           "them.\n";
    return;
  }
  // Tested before access rights, so a port busy in another program is reported as busy rather than
  // as an access problem.
  if (const auto holder = SerialDeviceHolder(device)) {
    // Two programs on one port would both lose: the port stays with the one that has it.
    err << "  " << device.string() << " is held by process " << *holder
        << " (another Tarnlink, or a terminal program); only one program at a time may use a port.\n"
        << "  Next step: wait for it to finish, or end it, and try again.\n";
    return;
  }
  if (!std::filesystem::exists(device, ec)) {
    err << "  " << com << " resolves to " << device.string() << ", which does not exist.\n"
        << "  Next step: point " << com << " at the probe's serial device in the device map,\n"
        << "    mkdir -p " << PortMapDirectory().string() << " && ln -sfn /dev/ttyUSB0 " << mapLink << "\n"
        << "  ('tarnlink-cli ports' lists the devices present). If the device exists but you may not\n"
        << "  open it, add yourself to the dialout group: sudo usermod -aG dialout $USER, then log in "
           "again.\n";
    return;
  }
  // An empty text means the device may be opened; otherwise it holds the reason to show.
  if (const std::string denied = SerialDeviceAccessError(device); !denied.empty()) {
    err << "  " << com << " resolves to " << device.string() << ", which you may not open (" << denied
        << ").\n"
        << "  Next step: add yourself to the dialout group (sudo usermod -aG dialout $USER, then log in\n"
        << "  again), or point " << com << " at another device in the device map (" << mapLink << ").\n";
    return;
  }
  // A device given by its path is named as given; a COM name with the device it leads to.
  const std::string name = devicePath.empty() ? com + " (" + device.string() + ")" : device.string();
  // Reached only for an existing device that the user may open.
  if (!IsTerminalDevice(device)) {
    err << "  " << name << " is not a terminal: it is no serial line, so no line speed can be set on it.\n"
        << "  Next step: give the probe's serial device";
    if (devicePath.empty()) err << ", or point " << com << " at it in the device map (" << mapLink << ")";
    err << "; 'tarnlink-cli ports' lists the serial devices present.\n";
    return;
  }
  // Every cause above has been ruled out, so what remains is the loader not answering at the
  // chosen speed.
  err << "  " << name << " opened, but the loader did not confirm the line speed.\n"
      << "  Next step: check the cable and that the probe is powered and in its loader; try another "
         "--speed.\n";
  if (devicePath.empty()) {
    err << "  If " << device.string() << " is not the probe's port, point " << com
        << " at the right device in the device map (" << mapLink << ");\n";
  } else {
    err << "  If " << device.string()
        << " is not the probe's port, give the right one with --port ('tarnlink-cli ports' lists them);\n";
  }
  err << "  a port you may not open needs the dialout group (sudo usermod -aG dialout $USER).\n";
}

}  // namespace tarnlink::cli
