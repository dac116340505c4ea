// Serial devices from sysfs. Read directly rather than through libudev: the facts wanted here are
// plain sysfs attributes, udev's stable names are plain links in /dev/serial/by-id, and one reading
// path serves both the real machine and a prepared tree (libudev always reads the real /sys).
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/serial_devices.h"

namespace tarnlink {
namespace {

namespace fs = std::filesystem;

// One sysfs attribute's text without its line end; empty when absent.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// A path under /dev read inside the device root, so that a prepared tree's absolute links stay in it.
fs::path InDeviceRoot(const fs::path& path, const DeviceRoots& roots) {
  if (roots.dev == "/dev") return path;
  const fs::path relative = path.lexically_relative("/dev");
  if (relative.empty() || *relative.begin() == "..") return path;
  return roots.dev / relative;
}

// Follows symbolic links (a device map entry, a by-id name) to the path they end at.
fs::path Resolve(fs::path path, const DeviceRoots& roots) {
  path = InDeviceRoot(path, roots).lexically_normal();
  for (int hop = 0; hop < 16; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) break;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path =
        InDeviceRoot(target.is_absolute() ? target : path.parent_path() / target, roots).lexically_normal();
  }
  return path;
}

// ttyS2 before ttyS10: by the letters, then by the number.
bool NameOrder(const SerialDevice& a, const SerialDevice& b) {
  const size_t da = a.name.find_first_of("0123456789");
  const size_t db = b.name.find_first_of("0123456789");
  const std::string pa = a.name.substr(0, da), pb = b.name.substr(0, db);
  if (pa != pb) return pa < pb;
  const std::string na = da == std::string::npos ? "" : a.name.substr(da);
  const std::string nb = db == std::string::npos ? "" : b.name.substr(db);
  if (na.size() != nb.size()) return na.size() < nb.size();
  return na < nb;
}

void ReadUsbFacts(const fs::path& sysRoot, fs::path device, SerialDevice& out) {
  // The port's own device, then its interface, then the USB device that carries the descriptor
  // strings: the first one up the tree with a vendor id.
  const fs::path root = sysRoot.lexically_normal();
  for (; !device.empty() && device != root && device != device.parent_path(); device = device.parent_path()) {
    std::error_code ec;
    if (fs::exists(device / "idVendor", ec)) {
      out.vendorId = Attribute(device / "idVendor");
      out.productId = Attribute(device / "idProduct");
      out.manufacturer = Attribute(device / "manufacturer");
      out.product = Attribute(device / "product");
      out.serialNumber = Attribute(device / "serial");
      return;
    }
  }
}

}  // namespace

std::string SerialDevice::Description() const {
  if (product.empty()) return serialNumber.empty() ? std::string() : "(" + serialNumber + ")";
  return serialNumber.empty() ? product : product + " (" + serialNumber + ")";
}

std::vector<SerialDevice> ListSerialDevices(const DeviceRoots& roots) {
  std::vector<SerialDevice> devices;
  std::error_code ec;
  for (fs::directory_iterator it(roots.sys / "class" / "tty", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    std::error_code linkError;
    // Consoles and pseudo terminals have no device behind them; serial ports do.
    const fs::path device = fs::canonical(entry / "device", linkError);
    if (linkError) continue;
    SerialDevice found;
    found.name = entry.filename().string();
    // The 8250 driver keeps a fixed number of ttyS names; those without a UART have type 0.
    if (found.name.starts_with("ttyS") && Attribute(entry / "type") == "0") continue;
    found.path = roots.dev / found.name;
    if (fs::path driver = fs::read_symlink(device / "driver", linkError); !linkError)
      found.driver = driver.filename().string();
    ReadUsbFacts(roots.sys, device, found);
    found.mayOpen = access(found.path.c_str(), R_OK | W_OK) == 0;
    devices.push_back(std::move(found));
  }
  std::sort(devices.begin(), devices.end(), NameOrder);

  // udev's stable names: a by-id link per USB port, named after the adapter and its serial number.
  std::vector<fs::path> byId;
  for (fs::directory_iterator it(roots.dev / "serial" / "by-id", ec), end; !ec && it != end; it.increment(ec))
    byId.push_back(it->path());
  std::sort(byId.begin(), byId.end());
  for (const fs::path& link : byId) {
    const fs::path target = Resolve(link, roots);
    for (SerialDevice& device : devices)
      if (device.byId.empty() && target == device.path.lexically_normal()) device.byId = link;
  }
  return devices;
}

fs::path DeviceNodeIn(const fs::path& path, const DeviceRoots& roots) { return Resolve(path, roots); }

const SerialDevice* FindSerialDevice(const std::vector<SerialDevice>& devices, const fs::path& path,
                                     const DeviceRoots& roots) {
  if (path.empty()) return nullptr;
  const fs::path target = Resolve(path, roots);
  for (const SerialDevice& device : devices)
    if (target == device.path.lexically_normal()) return &device;
  return nullptr;
}

std::optional<long> SerialDeviceHolder(const fs::path& device) {
  struct stat node {};
  if (stat(device.c_str(), &node) != 0) return std::nullopt;
  // Each lock: "1: FLOCK  ADVISORY  WRITE 4711 00:18:3 0 EOF", the file as major:minor:inode of
  // the file system that holds the node, the first two in hex.
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(node.st_dev), minor(node.st_dev),
                static_cast<unsigned long>(node.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter, listed under the lock it waits for
    if (kind != "FLOCK" || !(fields >> mode >> access >> pid >> file)) continue;
    if (file == wanted) return pid;
  }
  return std::nullopt;
}

}  // namespace tarnlink
