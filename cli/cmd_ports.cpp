// ports: the serial devices present with what the system knows of each, where COM1 to COM19 lead,
// and the device map entries (--map, --unmap).
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "platform/com_port_listing.h"
#include "platform/port_names.h"
#include "platform/serial_devices.h"

namespace tarnlink::cli {
namespace {

namespace fs = std::filesystem;

// Printed whenever a device node exists that the user may not open.
constexpr char kDialoutHint[] = "join the dialout group: sudo usermod -aG dialout $USER, then log in again";

std::string ComName(int n) { return "COM" + std::to_string(n); }

// kPresent breaks out to the shared return, so any value the switch does not name also reads
// "present".
std::string StateText(DeviceNodeState state) {
  switch (state) {
    case DeviceNodeState::kMissing:
      return "missing";
    case DeviceNodeState::kPresentNoAccess:
      return "present, no access (dialout group?)";
    case DeviceNodeState::kPresent:
      break;
  }
  return "present";
}

// Adds to the listing the roots it was read from, which Map and the unreached list reuse. It also
// adds a reverse index from each device to the COM names that reach it.
struct Listing : ComPortListing {
  DeviceRoots roots;
  std::vector<std::vector<std::string>> comNames;  // per device: the COM names that reach it
};

Listing ReadListing(const CliIo& io) {
  const DeviceRoots roots{io.sysfsDirectory, io.deviceDirectory};
  Listing listing{ReadComPortListing(roots), roots, {}};
  listing.comNames.resize(listing.devices.size());
  // comNames is indexed like devices. Each COM port with a serial device adds its name under that
  // device's index, so /dev/ttyUSB0 may collect both COM3 and COM7.
  for (const ComPortFacts& port : listing.comPorts)
    if (port.serialDevice) listing.comNames[*port.serialDevice].push_back(port.name);
  return listing;
}

std::string UsbLine(const SerialDevice& device) {
  // USB details follow only when a vendor id is known. Manufacturer, product and serial number are
  // each added only when not empty.
  std::string line = "driver " + (device.driver.empty() ? std::string("none") : device.driver);
  if (!device.vendorId.empty()) {
    line += "; USB " + device.vendorId + ":" + device.productId;
    for (const std::string* text : {&device.manufacturer, &device.product})
      if (!text->empty()) line += ", " + *text;
    if (!device.serialNumber.empty()) line += ", serial " + device.serialNumber;
  }
  return line;
}

void PrintDevices(std::ostream& out, const Listing& listing) {
  if (listing.devices.empty()) {
    out << "No serial devices present.\n";
    return;
  }
  out << "Serial devices present:\n";
  for (size_t i = 0; i < listing.devices.size(); ++i) {
    const SerialDevice& device = listing.devices[i];
    const std::string description = device.Description();
    out << "  " << device.path.string() << (description.empty() ? "" : "  " + description) << '\n'
        << "    " << UsbLine(device) << '\n';
    if (!device.byId.empty()) out << "    stable name " << device.byId.string() << '\n';
    const auto& names = listing.comNames[i];
    if (names.empty()) {
      out << "    reached by no COM name\n";
    } else {
      out << "    reached as";
      for (const auto& name : names) out << ' ' << name;
      out << '\n';
    }
    // With ec, exists reports false on an error rather than throwing, so an unreadable path is
    // described as having no device node.
    std::error_code ec;
    if (device.mayOpen) {
      out << "    you may open it\n";
    } else if (!fs::exists(device.path, ec)) {
      // The kernel has the port, but udev has made no node for it (yet).
      out << "    no device node " << device.path.string() << '\n';
    } else {
      out << "    you may not open it: " << kDialoutHint << '\n';
    }
  }
}

Json DevicesJson(const Listing& listing) {
  Json devices = Json::Array();
  for (size_t i = 0; i < listing.devices.size(); ++i) {
    const SerialDevice& d = listing.devices[i];
    // An empty string becomes a default-constructed Json rather than an empty text.
    const auto text = [](const std::string& value) { return value.empty() ? Json() : Json(value); };
    Json names = Json::Array();
    for (const auto& name : listing.comNames[i]) names.Push(name);
    devices.Push(Json::Object()
                     .Set("path", d.path.string())
                     .Set("driver", text(d.driver))
                     .Set("vendorId", text(d.vendorId))
                     .Set("productId", text(d.productId))
                     .Set("manufacturer", text(d.manufacturer))
                     .Set("product", text(d.product))
                     .Set("serialNumber", text(d.serialNumber))
                     .Set("description", text(d.Description()))
                     .Set("byId", text(d.byId.string()))
                     .Set("comNames", std::move(names))
                     .Set("mayOpen", d.mayOpen));
  }
  return devices;
}

int Map(CommandContext& context, int n) {
  const Listing listing = ReadListing(context.io);
  const std::string& given = context.options.operands.front();
  // The operand is matched against the devices present. A name that leads to no present device is
  // refused as a usage error (exit 2).
  const SerialDevice* device = FindSerialDevice(listing.devices, given, listing.roots);
  if (!device) {
    Refused(context, kExitUsage, given + " is no serial device present; nothing was mapped.");
    context.io.err << "  Next step: 'tarnlink-cli ports' lists the serial devices present.\n";
    return kExitUsage;
  }
  // The by-id name follows the adapter when it is plugged in elsewhere; ttyUSB numbers do not.
  const fs::path target = device->byId.empty() ? device->path : device->byId;
  const fs::path directory = PortMapDirectory();
  const fs::path link = directory / ComName(n);
  std::error_code ec;
  // Errors here are ignored. A directory that cannot be made shows up as a failure to write the
  // link below.
  fs::create_directories(directory, ec);
  // symlink_status looks at the link itself, so a dangling link to an unplugged adapter counts as
  // a map link and may be replaced. A regular file or directory under that name is refused.
  if (fs::exists(fs::symlink_status(link, ec)) && !fs::is_symlink(link, ec)) {
    return Refused(context, kExitFailed, link.string() + " is not a device map link; it was left alone.");
  }
  // Made beside the entry and renamed over it, so the name never leads nowhere meanwhile.
  const fs::path fresh = directory / (ComName(n) + ".new" + std::to_string(getpid()));
  // A leftover of that name is removed first, because create_symlink fails when the name exists.
  fs::remove(fresh, ec);
  fs::create_symlink(target, fresh, ec);
  // The rename is attempted only if the link was made. It replaces any existing map entry in one
  // step.
  if (!ec) fs::rename(fresh, link, ec);
  // Either failure lands here. The temporary is removed before the error is reported, and ec then
  // holds the result of that removal.
  if (ec) {
    fs::remove(fresh, ec);
    return Refused(context, kExitFailed, link.string() + " cannot be written: " + ec.message() + ".");
  }
  context.report.resultText = ComName(n) + " -> " + target.string();
  context.io.out << context.report.resultText << '\n';
  context.report.fields.Set("mapped", ComName(n)).Set("device", target.string()).Set("link", link.string());
  // The mapping still succeeds when the user may not open the device; only a note is printed.
  if (!device->mayOpen)
    context.io.err << "tarnlink-cli: note: you may not open " << device->path.string() << "; " << kDialoutHint
                   << ".\n";
  return kExitOk;
}

int Unmap(CommandContext& context, int n) {
  const fs::path link = PortMapDirectory() / ComName(n);
  context.report.fields.Set("unmapped", ComName(n));
  std::error_code ec;
  // A missing entry, or one that is not a link, is a success with wasMapped false. The result
  // reports what the name resolves to now.
  if (!fs::is_symlink(link, ec)) {
    context.report.resultText =
        ComName(n) + " was not in the device map; it means " + ResolvePortName(ComName(n)).string();
    context.io.out << context.report.resultText << '\n';
    context.report.fields.Set("wasMapped", false);
    return kExitOk;
  }
  // The target is read before removal so the result can name where the COM name used to lead.
  const fs::path old = fs::read_symlink(link, ec);
  // remove returns false when nothing was removed, and ec carries any error.
  if (!fs::remove(link, ec) || ec) {
    return Refused(context, kExitFailed, link.string() + " cannot be removed: " + ec.message() + ".");
  }
  context.report.resultText = ComName(n) + " no longer leads to " + old.string() + "; it means " +
                              ResolvePortName(ComName(n)).string();
  context.io.out << context.report.resultText << '\n';
  context.report.fields.Set("wasMapped", true).Set("device", old.string());
  return kExitOk;
}

}  // namespace

int RunPorts(CommandContext& context) {
  // --map is checked first, so it wins if both options reach here.
  if (context.options.mapPort) return Map(context, *context.options.mapPort);
  if (context.options.unmapPort) return Unmap(context, *context.options.unmapPort);

  std::ostream& out = context.io.out;
  const fs::path mapDirectory = PortMapDirectory();
  const Listing listing = ReadListing(context.io);
  PrintDevices(out, listing);

  out << "Device map: " << mapDirectory.string() << "  (COMn -> device links)\n";
  // The column is as wide as the longest device path, so the states line up.
  size_t width = 0;
  for (const ComPortFacts& port : listing.comPorts) width = std::max(width, port.device.string().size());
  Json comPorts = Json::Array();
  for (const ComPortFacts& port : listing.comPorts) {
    std::string name = port.name;
    // Names are padded to seven characters; COM19 becomes "COM19" followed by two spaces.
    name.resize(7, ' ');
    std::string device = port.device.string();
    const std::string state = StateText(port.state);
    // The JSON entries get the unpadded name and device path.
    comPorts.Push(Json::Object()
                      .Set("name", port.name)
                      .Set("device", device)
                      .Set("state", state)
                      .Set("mapped", port.mapped));
    // Padding is applied only after the JSON entry is built, so it affects the text columns alone.
    device.resize(width, ' ');
    out << name << device << "  " << state << (port.mapped ? ", device map" : "") << '\n';
  }

  std::vector<const SerialDevice*> unreached;
  for (size_t i = 0; i < listing.devices.size(); ++i)
    if (listing.comNames[i].empty()) unreached.push_back(&listing.devices[i]);
  if (unreached.empty()) {
    out << "Every serial device present is reached by a COM name.\n";
  } else {
    out << "Serial devices no COM name reaches:\n";
    for (const SerialDevice* device : unreached)
      out << "  " << device->path.string() << "  "
          << StateText(DeviceNodeStateOf(device->path, listing.roots)) << '\n';
    out << "Map one with: tarnlink-cli ports --map COMn DEVICE\n";
  }
  context.report.fields.Set("mapDirectory", mapDirectory.string())
      .Set("devices", DevicesJson(listing))
      .Set("comPorts", std::move(comPorts));
  return kExitOk;
}

}  // namespace tarnlink::cli
