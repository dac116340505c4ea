// ports: where COM1 to COM19 lead on this machine, and the serial devices none of them reaches.
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "platform/port_names.h"

namespace tarnlink::cli {
namespace {

constexpr int kComPorts = 19;

std::filesystem::path Canonical(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : canonical;
}

std::string DeviceState(const std::filesystem::path& device) {
  std::error_code ec;
  if (!std::filesystem::exists(device, ec)) return "missing";
  if (access(device.c_str(), R_OK | W_OK) != 0) return "present, no access (dialout group?)";
  return "present";
}

bool IsSerialDeviceName(const std::string& name) {
  for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
    const std::string p = prefix;
    if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
        std::all_of(name.begin() + static_cast<long>(p.size()), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  return false;
}

// ttyS2 before ttyS10: by prefix, then by number.
bool DeviceOrder(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string x = a.filename().string();
  const std::string y = b.filename().string();
  const size_t dx = x.find_first_of("0123456789");
  const size_t dy = y.find_first_of("0123456789");
  if (x.substr(0, dx) != y.substr(0, dy)) return x.substr(0, dx) < y.substr(0, dy);
  return std::stoul(x.substr(dx)) < std::stoul(y.substr(dy));
}

}  // namespace

int RunPorts(CommandContext& context) {
  std::ostream& out = context.io.out;
  const std::filesystem::path mapDirectory = PortMapDirectory();
  out << "Device map: " << mapDirectory.string() << "  (COMn -> device links)\n";
  std::set<std::filesystem::path> reached;
  std::vector<std::filesystem::path> devices;
  size_t width = 0;
  for (int n = 1; n <= kComPorts; ++n) {
    devices.push_back(ResolvePortName("COM" + std::to_string(n)));
    reached.insert(Canonical(devices.back()));
    width = std::max(width, devices.back().string().size());
  }
  for (int n = 1; n <= kComPorts; ++n) {
    const std::string com = "COM" + std::to_string(n);
    std::error_code ec;
    const bool mapped = std::filesystem::is_symlink(mapDirectory / com, ec);
    std::string name = com;
    name.resize(7, ' ');
    std::string device = devices[static_cast<size_t>(n - 1)].string();
    const std::string state = DeviceState(device);
    device.resize(width, ' ');
    out << name << device << "  " << state << (mapped ? ", device map" : "") << '\n';
  }

  std::vector<std::filesystem::path> unreached;
  std::error_code ec;
  std::filesystem::directory_iterator it(context.io.deviceDirectory, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (IsSerialDeviceName(it->path().filename().string()) && !reached.count(Canonical(it->path())))
      unreached.push_back(it->path());
  }
  std::sort(unreached.begin(), unreached.end(), DeviceOrder);
  if (unreached.empty()) {
    out << "Every serial device present is reached by a COM name.\n";
  } else {
    out << "Serial devices no COM name reaches:\n";
    for (const auto& device : unreached) out << "  " << device.string() << "  " << DeviceState(device) << '\n';
    out << "Map one with: mkdir -p " << mapDirectory.string() << " && ln -sfn DEVICE "
        << (mapDirectory / "COMn").string() << '\n';
  }
  return kExitOk;
}

}  // namespace tarnlink::cli
