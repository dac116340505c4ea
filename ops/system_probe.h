#pragma once
// What a front end works through on the machine itself: the system's serial ports, socket layer
// and tick counter, the link over them, the loader over the link and the firmware reader. The
// dialog's application and tarnlink-cli each build one, once, and hand its context down.
#include <filesystem>
#include <memory>

#include "firmware/srec.h"
#include "link/link.h"
#include "loader/loader.h"
#include "ops/probe_ops.h"
#include "platform/serial_port.h"
#include "platform/tick.h"
#include "platform/udp_socket.h"

namespace tarnlink {

class SystemProbe {
 public:
  // Firmware files are looked for in toolDirectory and then in userDirectory (the per-user
  // folder; empty: none).
  SystemProbe(std::filesystem::path toolDirectory, std::filesystem::path userDirectory);
  SystemProbe(const SystemProbe&) = delete;
  SystemProbe& operator=(const SystemProbe&) = delete;

  ProbeContext& Context() { return context_; }

 private:
  SystemSerialPorts ports_;
  std::unique_ptr<UdpSocket> socket_ = NewSystemUdpSocket();
  SystemTickClock clock_;
  Link link_{ports_, *socket_, clock_};
  Loader loader_{link_};
  FwReader reader_;
  ProbeContext context_;
};

}  // namespace tarnlink
