/*
 * Routes a link's port opener, UDP socket and tick clock through switches whose target a test can
 * change while the link lives. Each switch holds an InPlace record of the system's medium and the
 * current one, and passes every call on to the current one. MediaInstall puts fakes in place for
 * its lifetime and restores the previous ones on destruction. A port or socket change closes the
 * attached link first; a clock change does not.
 */
#include "testkit/switched_media.h"

#include "link/link.h"
#include "testkit/forwarding_media.h"

namespace tarnlink::testing {

namespace {

// Which medium of one kind is in place: the system's, or one a fake put there.
template <typename Medium>
class InPlace {
 public:
  explicit InPlace(Medium& system) : system_(system), current_(&system) {}
  Medium& Get() const { return *current_; }
  // Puts medium in place (nullptr: the system's); the one it replaced, nullptr for the system's.
  Medium* Use(Medium* medium) {
    // The system's medium is reported as nullptr, so the caller can hand the value straight back
    // to Use to restore it.
    Medium* previous = current_ == &system_ ? nullptr : current_;
    current_ = medium ? medium : &system_;
    return previous;
  }

 private:
  Medium& system_;
  Medium* current_;
};

}  // namespace

class SwitchedMedia::PortSwitch final : public SerialPortOpener {
 public:
  explicit PortSwitch(SerialPortOpener& system) : inPlace_(system) {}
  std::unique_ptr<SerialPort> Open(std::string_view name) override { return inPlace_.Get().Open(name); }
  SerialPortOpener* Use(SerialPortOpener* ports) { return inPlace_.Use(ports); }

 private:
  InPlace<SerialPortOpener> inPlace_;
};

class SwitchedMedia::SocketSwitch final : public ForwardingUdpSocket {
 public:
  explicit SocketSwitch(UdpSocket& system) : ForwardingUdpSocket(system), inPlace_(system) {}
  UdpSocket* Use(UdpSocket* socket) {
    UdpSocket* previous = inPlace_.Use(socket);
    // The socket forwarder keeps its own inner pointer, so it is re-pointed after every switch.
    // The port and clock switches instead read inPlace_ on each call.
    SetInner(inPlace_.Get());
    return previous;
  }

 private:
  InPlace<UdpSocket> inPlace_;
};

class SwitchedMedia::ClockSwitch final : public TickClock {
 public:
  explicit ClockSwitch(TickClock& system) : inPlace_(system) {}
  uint32_t TickCount() override { return inPlace_.Get().TickCount(); }
  void TickSleep(uint32_t milliseconds) override { inPlace_.Get().TickSleep(milliseconds); }
  TickClock* Use(TickClock* clock) { return inPlace_.Use(clock); }

 private:
  InPlace<TickClock> inPlace_;
};

// systemSocket_ is declared before socket_, so it already exists when SocketSwitch binds to it.
SwitchedMedia::SwitchedMedia()
    : systemSocket_(NewSystemUdpSocket()),
      ports_(std::make_unique<PortSwitch>(systemPorts_)),
      socket_(std::make_unique<SocketSwitch>(*systemSocket_)),
      clock_(std::make_unique<ClockSwitch>(systemClock_)) {}

SwitchedMedia::~SwitchedMedia() = default;

SerialPortOpener& SwitchedMedia::Ports() { return *ports_; }
UdpSocket& SwitchedMedia::Socket() { return *socket_; }
TickClock& SwitchedMedia::Clock() { return *clock_; }

void SwitchedMedia::CloseLink() {
  if (link_) link_->Close();
}

SerialPortOpener* SwitchedMedia::UsePorts(SerialPortOpener* ports) {
  CloseLink();
  return ports_->Use(ports);
}

UdpSocket* SwitchedMedia::UseSocket(UdpSocket* socket) {
  CloseLink();
  return socket_->Use(socket);
}

TickClock* SwitchedMedia::UseClock(TickClock* clock) { return clock_->Use(clock); }

MediaInstall::MediaInstall(SwitchedMedia* media, SerialPortOpener* ports, UdpSocket* socket, TickClock* clock)
    : media_(media) {
  if (!media_) return;
  // Each flag records whether this install replaced that medium, so the destructor restores only
  // those. A nullptr argument leaves that medium as it is.
  if ((ports_ = ports != nullptr)) previousPorts_ = media_->UsePorts(ports);
  if ((socket_ = socket != nullptr)) previousSocket_ = media_->UseSocket(socket);
  if ((clock_ = clock != nullptr)) previousClock_ = media_->UseClock(clock);
}

MediaInstall::~MediaInstall() {
  if (!media_) return;
  // Media are restored in the reverse order of installation, so nested installs unwind like a
  // stack.
  if (clock_) media_->UseClock(previousClock_);
  if (socket_) media_->UseSocket(previousSocket_);
  if (ports_) media_->UsePorts(previousPorts_);
}

}  // namespace tarnlink::testing
