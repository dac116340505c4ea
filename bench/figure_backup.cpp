// Figure 5: a backup of the probe's marked image (OpReadFirmware), over UDP loopback against a
// bare ping-pong with the same datagrams, and over a paced pty at 115200 bit/s against the line's
// own time for the bytes that crossed it.
#include <algorithm>
#include <vector>

#include "bench/bench_support.h"
#include "bench/figures.h"
#include "bench/line_port.h"
#include "bench/table_text.h"
#include "firmware/image_header.h"
#include "firmware/srec.h"
#include "link/channels.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "ops/probe_reads.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"
#include "tools/mkfw.h"

namespace tarnlink::bench {

// Defined in bench/figure_update.cpp. It replays each exchange's request and reply datagram sizes
// between two plain sockets at address and returns the wall seconds, or -1 when a socket cannot be
// set up.
double UdpPingPongSeconds(const std::vector<FrameLog::Exchange>& script, const std::string& address);

namespace {

constexpr uint32_t kUdpImageBytes = 1 << 20;
// This is smaller than the UDP image because the paced line moves at most 11520 bytes/s, so 65536
// bytes need about 5.7 s in one direction alone.
constexpr uint32_t kSerialImageBytes = 64 << 10;
constexpr uint32_t kLineSpeedBps = 115200;
constexpr int kUdpRepeats = 7;
// Both rows hold only if the backup takes at most 5% longer than its floor.
constexpr double kTarget = 1.05;

// The probe holds a marked image of this size: what a backup reads.
std::vector<uint8_t> MarkedImage(sim::SimProbe& probe, uint32_t imageBytes) {
  mkfw::ImageOptions options;
  options.imageBytes = imageBytes;
  std::vector<uint8_t> image = mkfw::MakeFirmwareImage(options);
  // The marker overwrites the image's first bytes, so the read is expected to come back marked.
  std::copy(kImageMarker.begin(), kImageMarker.end(), image.begin());
  probe.WriteFlash(kFirmwareAddress, image);
  return image;
}

struct BackupRun {
  bool exact = false;
  double wallSeconds = 0;
  FrameLog log;
};

// Each call builds a fresh Loader, reader and context on the already open link. Only
// OpReadFirmware is timed, and the trace scope records its frames into run.log.
BackupRun TimedBackup(Link& link, const std::vector<uint8_t>& image) {
  BackupRun run;
  RecordingStatus status(RecordingStatus::Keep::kCurrentText);
  Loader loader(link);
  FwReader reader;
  ProbeContext context(link, loader, reader, {});
  ReadFirmwareResult read;
  {
    TraceScope trace(link, &run.log);
    const double start = WallSeconds();
    read = OpReadFirmware(context, status, false);
    run.wallSeconds = WallSeconds() - start;
  }
  // A read that fails, comes back unmarked or differs in any byte makes the run inexact.
  run.exact = read.Passed() && read.marked && read.bytes == image;
  return run;
}

Row UdpRow() {
  sim::SimProbe probe;
  const std::string address = UniqueLoopbackAddress();
  SystemMedia media;
  Link link(media.ports, *media.socket, media.clock);
  Row row{"5 backup over UDP loopback, 1 MiB image", "", "", "", "<= 1.05x", false, ""};
  if (!probe.StartUdp(address, kLoaderUdpPort) || link.Open("NETWORK " + address) != 0) {
    row.note = "the simulated probe could not be reached";
    return row;
  }
  const std::vector<uint8_t> image = MarkedImage(probe, kUdpImageBytes);
  std::vector<double> backups, floors;
  bool allExact = true;
  size_t roundTrips = 0;
  // Each repeat replays the exchanges its own backup logged, on a new loopback address; roundTrips
  // keeps the last run's count.
  for (int i = 0; i < kUdpRepeats; ++i) {
    BackupRun run = TimedBackup(link, image);
    allExact = allExact && run.exact;
    backups.push_back(run.wallSeconds);
    roundTrips = run.log.exchanges.size();
    floors.push_back(UdpPingPongSeconds(run.log.exchanges, UniqueLoopbackAddress()));
  }
  link.Close();
  // The fastest backup and the fastest ping-pong are taken independently, so they may come from
  // different repeats.
  const double backup = *std::min_element(backups.begin(), backups.end());
  const double floor = *std::min_element(floors.begin(), floors.end());
  row.measured = Seconds(backup);
  row.floor = Seconds(floor) + " ping-pong";
  row.ratio = Ratio(backup / floor);
  // floor > 0 rejects the -1 that a failed ping-pong returns, which would otherwise give a
  // negative ratio that passes.
  row.holds = allExact && floor > 0 && backup / floor <= kTarget;
  row.note = std::to_string(roundTrips) + " round trips, fastest of " + std::to_string(kUdpRepeats) +
             (allExact ? "; every backup equal to the image" : "; A BACKUP FAILED OR DIFFERS");
  return row;
}

Row SerialRow() {
  sim::ProbeConfig config;
  config.startSpeedBps = kLineSpeedBps;
  config.faults.paceLine = true;
  SimProbeOnPty sim(config, 7);
  SystemMedia media;
  LineSerialPort line(media.ports);
  // The tool's writes leave chunk by chunk at line speed, 10 bit times per byte, so this side of
  // the pty behaves like a 115200 bit/s line.
  line.PaceWrites(true);
  Link link(line, *media.socket, media.clock);
  Row row{"5 backup over pty at 115200, 64 KiB image", "", "", "", "<= 1.05x", false, ""};
  if (!sim.ok() || link.Open(sim.Spec(kLineSpeedBps)) != 0) {
    row.note = "the simulated probe could not be reached";
    return row;
  }
  const std::vector<uint8_t> image = MarkedImage(sim.probe(), kSerialImageBytes);
  BackupRun run = TimedBackup(link, image);
  link.Close();
  // The floor is the time the logged bytes of both directions need at 10 bit times per byte; for
  // example, 11520 bytes take exactly 1 s.
  const double wire = static_cast<double>(run.log.envelopeBytes) * 10 / kLineSpeedBps;
  row.measured = Seconds(run.wallSeconds);
  row.floor = Seconds(wire) + " on the wire";
  row.ratio = Ratio(run.wallSeconds / wire);
  // Unlike the UDP row, this is a single run, not the fastest of several.
  row.holds = run.exact && run.wallSeconds / wire <= kTarget;
  row.note = std::to_string(run.log.envelopeBytes) + " line bytes both ways in " +
             std::to_string(run.log.exchanges.size()) + " round trips" +
             (run.exact ? "; backup equal to the image" : "; THE BACKUP FAILED OR DIFFERS");
  return row;
}

}  // namespace

std::vector<Row> FigureBackup() { return {UdpRow(), SerialRow()}; }

}  // namespace tarnlink::bench
