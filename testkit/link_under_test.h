#pragma once
// A link of the test's own over the system's port and socket (fakes install themselves into it),
// and the loader that speaks through it. Fixtures hold one, declared before any fake medium so
// that the link outlives the media it drives.
#include "link/link.h"
#include "loader/loader.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"

namespace tarnlink::testing {

struct LinkUnderTest {
  Link link_{SystemSerialPort(), SystemUdpSocket()};
  Loader loader_{link_};
};

}  // namespace tarnlink::testing
