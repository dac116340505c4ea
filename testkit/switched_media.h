#pragma once
// The media a test's link is built on. A Link takes its port opener, socket and clock once, in its
// constructor; a test that changes media part-way (a scripted port for one case, a fake socket for
// the next) builds its link on these instead, and each fake puts itself behind them for as long
// as it lives. Until then, and after, they lead to the system's serial ports, a socket on the
// system's socket layer and the system's tick counter.
//
// A change of port or socket first closes the attached link, so that no channel stays open on a
// medium that goes; a change of clock does not, since a clock may come in while a channel is open.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_port.h"
#include "platform/tick.h"
#include "platform/udp_socket.h"

namespace tarnlink {
class Link;
}

namespace tarnlink::testing {

class SwitchedMedia {
 public:
  SwitchedMedia();
  ~SwitchedMedia();
  SwitchedMedia(const SwitchedMedia&) = delete;
  SwitchedMedia& operator=(const SwitchedMedia&) = delete;

  // The link to close before a port or socket changes.
  void Attach(Link& link) { link_ = &link; }

  // What the link is built on.
  SerialPortOpener& Ports();
  UdpSocket& Socket();
  TickClock& Clock();

  // Put a medium in place; nullptr stands for the system's. Each returns the one it replaced, for
  // the fake to put back when it goes.
  SerialPortOpener* UsePorts(SerialPortOpener* ports);
  UdpSocket* UseSocket(UdpSocket* socket);
  TickClock* UseClock(TickClock* clock);

 private:
  class PortSwitch;
  class SocketSwitch;
  class ClockSwitch;

  void CloseLink();

  SystemSerialPorts systemPorts_;
  std::unique_ptr<UdpSocket> systemSocket_;
  SystemTickClock systemClock_;
  std::unique_ptr<PortSwitch> ports_;
  std::unique_ptr<SocketSwitch> socket_;
  std::unique_ptr<ClockSwitch> clock_;
  Link* link_ = nullptr;
};

// Puts a medium behind the media for as long as it lives, and the one before back when it goes.
class MediaInstall {
 public:
  MediaInstall() = default;
  MediaInstall(SwitchedMedia* media, SerialPortOpener* ports, UdpSocket* socket, TickClock* clock);
  ~MediaInstall();
  MediaInstall(const MediaInstall&) = delete;
  MediaInstall& operator=(const MediaInstall&) = delete;

 private:
  SwitchedMedia* media_ = nullptr;
  bool ports_ = false, socket_ = false, clock_ = false;
  SerialPortOpener* previousPorts_ = nullptr;
  UdpSocket* previousSocket_ = nullptr;
  TickClock* previousClock_ = nullptr;
};

// Puts a clock behind the media for as long as it lives (a test's virtual clock, for the waits of
// a link that runs over a real medium).
class ClockInstall {
 public:
  ClockInstall(SwitchedMedia& media, TickClock& clock) : install_(&media, nullptr, nullptr, &clock) {}

 private:
  MediaInstall install_;
};

}  // namespace tarnlink::testing
