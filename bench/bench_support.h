#pragma once
// What the benchmarks and the fault soak share: firmware files made on the spot, a scratch
// directory, the simulated probe on either medium, a record of the frames that crossed the link,
// clocks for wall and CPU time, and addresses that keep parallel runs apart.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/link.h"
#include "loader/status_line.h"
#include "sim/sim_probe.h"

namespace tarnlink::bench {

// A fresh directory under the system's temporary directory, removed with its contents at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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

// A status line that only keeps the last text.
class LastStatus final : public StatusLine {
 public:
  void SetText(std::string_view text) override { last = text; }
  std::string last;
};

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

// 127.<a>.<b>.<n> from the process id: never 127.0.0.1 or 127.0.0.2.
std::string BenchLoopbackAddress(int n);

// The simulated probe on a pty, reached as COM<n> through a per-user device map in a scratch
// XDG_CONFIG_HOME for as long as it lives (the variable is put back at the end).
class SimOnComPort {
 public:
  SimOnComPort(const sim::ProbeConfig& config, int comNumber);
  ~SimOnComPort();
  SimOnComPort(const SimOnComPort&) = delete;
  SimOnComPort& operator=(const SimOnComPort&) = delete;
  sim::SimProbe& probe() { return *probe_; }
  bool ok() const { return !devicePath_.empty(); }
  std::string Spec(uint32_t speedBps) const;

 private:
  int comNumber_;
  ScratchDir configHome_;
  std::string savedConfigHome_;
  bool hadConfigHome_ = false;
  std::unique_ptr<sim::SimProbe> probe_;
  std::string devicePath_;
};

}  // namespace tarnlink::bench
