#pragma once
// What the benchmarks and the fault soak share besides the test kit: firmware files made on the
// spot, a record of the frames that crossed the link, and clocks for wall and CPU time. From the
// kit (testkit/) they take the scratch directory, the simulated probe on a pty, the status line
// and the loopback addresses that keep parallel runs apart.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/link.h"
#include "platform/serial_port.h"
#include "platform/tick.h"
#include "platform/udp_socket.h"
#include "sim/sim_probe.h"
#include "testkit/loopback.h"
#include "testkit/recording_status.h"
#include "testkit/sim_probe_on.h"
#include "testkit/temp_dir.h"

namespace tarnlink::bench {

using testing::RecordingStatus;
using testing::SimProbeOnPty;
using testing::TempDir;
using testing::UniqueLoopbackAddress;

// A firmware file of imageBytes of image (header and seeded payload) in S3 records of 32 data
// bytes with CR LF line ends, padded to at least the tool's minimum file size.
struct FirmwareFile {
  std::filesystem::path path;
  std::vector<uint8_t> image;  // the bytes the file puts at 0x100000, marker bytes still erased
  uint64_t fileBytes = 0;
};
FirmwareFile MakeFirmwareFile(const std::filesystem::path& dir, uint32_t imageBytes, uint16_t version = 7,
                              uint32_t seed = 1);

// What the probe's firmware region must hold after a passed update: the image with its marker.
std::vector<uint8_t> ExpectedFlash(const FirmwareFile& file);

// The frames that crossed the link while it is installed as the link's trace.
class FrameLog final : public LinkTrace {
 public:
  struct Exchange {
    size_t requestBytes = 0;
    std::vector<size_t> replyBytes;  // the frames received after this request was sent
  };
  void FrameSent(const uint8_t* frame, size_t length) override;
  void FrameReceived(const uint8_t* frame, int count) override;

  std::vector<Exchange> exchanges;
  uint64_t envelopeBytes = 0;  // both ways, as the serial line carries them
  uint64_t frameBytes = 0;     // both ways, as the network carries them
  uint64_t events = 0;         // frames sent plus receives ended (also by time-out)
};

// The machine's own serial ports, socket and tick counter, for a link of the bench's own (or for
// the stand-ins of bench/line_port.h to hand on to).
struct SystemMedia {
  SystemSerialPorts ports;
  std::unique_ptr<UdpSocket> socket = NewSystemUdpSocket();
  SystemTickClock clock;
};

// Installs a LinkTrace on a link for as long as it lives.
class TraceScope {
 public:
  TraceScope(Link& link, LinkTrace* trace) : link_(link) { link_.SetTrace(trace); }
  ~TraceScope() { link_.SetTrace(nullptr); }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  Link& link_;
};

double WallSeconds();       // a steady clock
double ThreadCpuSeconds();  // CPU time of the calling thread

}  // namespace tarnlink::bench
