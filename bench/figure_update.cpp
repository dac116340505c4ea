// Figures 1 and 2: a whole firmware update into the simulated probe, over UDP loopback against
// a bare ping-pong with the same datagrams, and over a paced pty against the line's own time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include "bench/bench_support.h"
#include "bench/figures.h"
#include "bench/line_port.h"
#include "bench/table_text.h"
#include "firmware/program.h"
#include "firmware/srec.h"
#include "link/channels.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"

namespace tarnlink::bench {
namespace {

constexpr uint32_t kUdpImageBytes = 1 << 20;
// At the line's 11520 bytes/s, the 262144 data bytes alone need about 22.8 s, before any framing.
constexpr uint32_t kSerialImageBytes = 256 << 10;
constexpr uint32_t kLineSpeedBps = 115200;
constexpr int kUdpRepeats = 7;

// result stays -1 unless FwProgramPath ran, and 0 means success. cpuSeconds counts only the thread
// that ran the update.
struct UpdateRun {
  int result = -1;
  bool flashExact = false;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  FrameLog log;
};

UpdateRun TimedUpdate(Loader& loader, const FirmwareFile& file, sim::SimProbe& probe) {
  UpdateRun run;
  RecordingStatus status(RecordingStatus::Keep::kCurrentText);
  {
    TraceScope trace(loader.GetLink(), &run.log);
    // ThreadCpuSeconds measures the calling thread only, so work on other threads is not included.
    // The reader is created inside the timed span.
    const double wall0 = WallSeconds(), cpu0 = ThreadCpuSeconds();
    FwReader reader;
    run.result = FwProgramPath(loader, reader, file.path, status);
    run.cpuSeconds = ThreadCpuSeconds() - cpu0;
    run.wallSeconds = WallSeconds() - wall0;
  }
  // The flash is read straight from the simulated probe after the trace closes, so this check is
  // neither timed nor added to the log.
  const std::vector<uint8_t> expected = ExpectedFlash(file);
  run.flashExact = probe.ReadFlash(kFirmwareAddress, static_cast<uint32_t>(expected.size())) == expected;
  return run;
}

// bindIt picks the side: the answering socket binds to the address, and the sending one connects
// to it so plain send and recv work. On failure the descriptor is closed and -1 returned.
int UdpSocketAt(const std::string& address, uint16_t port, bool bindIt) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &at.sin_addr);
  const int rc = bindIt ? bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at)
                        : connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  if (rc != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The floor of an update over UDP: the same round trips with the same datagram sizes between two
// plain blocking sockets, the answering side on a thread like the simulated probe's.
double PingPongSeconds(const std::vector<FrameLog::Exchange>& script, const std::string& address) {
  // Both ends share a fixed port, and callers pass a fresh loopback address each time so repeated
  // runs do not meet an earlier socket.
  constexpr uint16_t kPort = 2002;
  const int server = UdpSocketAt(address, kPort, true);
  const int client = UdpSocketAt(address, kPort, false);
  if (server < 0 || client < 0) return -1;
  // The answering thread waits for one request per exchange, then sends back as many datagrams, of
  // the logged sizes, as the real reply had. Their contents do not matter, only their sizes and
  // timing.
  std::thread answer([&] {
    uint8_t buffer[kMaxFrameBytes] = {};
    sockaddr_in peer{};
    for (const auto& exchange : script) {
      socklen_t peerBytes = sizeof peer;
      // recvfrom records the client's address and port, and the replies are sent back there.
      recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peerBytes);
      for (size_t bytes : exchange.replyBytes)
        sendto(server, buffer, bytes, 0, reinterpret_cast<sockaddr*>(&peer), peerBytes);
    }
  });
  uint8_t buffer[kMaxFrameBytes] = {};
  const double start = WallSeconds();
  for (const auto& exchange : script) {
    // The client sends the logged request size and waits for one datagram per logged reply before
    // starting the next exchange.
    send(client, buffer, exchange.requestBytes, 0);
    for (size_t i = 0; i < exchange.replyBytes.size(); ++i) recv(client, buffer, sizeof buffer, 0);
  }
  // The clock stops when the last reply arrives, before the thread is joined and the sockets are
  // closed.
  const double seconds = WallSeconds() - start;
  answer.join();
  close(server);
  close(client);
  return seconds;
}

// Reading the file into blocks alone, as the update does between its round trips.
double ReadBlocksSeconds(const FirmwareFile& file) {
  // This times opening and parsing the whole file with no link traffic. It returns -1 if the file
  // cannot be opened, and the loop ends at the end of the file or on a read error.
  const double start = WallSeconds();
  FwTextFile text;
  if (!text.Open(file.path)) return -1;
  FwReader reader;
  uint8_t block[kBlockBytes];
  uint32_t address = 0;
  while (reader.ReadBlock(text, address, block) > 0) {
  }
  return WallSeconds() - start;
}

// This needs a non-empty vector; every caller's vector holds kUdpRepeats values.
double Fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}  // namespace

// This gives bench/figure_backup.cpp the same floor measurement as the helper in the anonymous
// namespace.
double UdpPingPongSeconds(const std::vector<FrameLog::Exchange>& script, const std::string& address) {
  return PingPongSeconds(script, address);
}

std::vector<Row> FigureUdpUpdate() {
  TempDir dir;
  const FirmwareFile file = MakeFirmwareFile(dir.path(), kUdpImageBytes);
  const std::string probeAddress = UniqueLoopbackAddress();
  sim::SimProbe probe;
  Row row{"1 update over UDP loopback, 1 MiB data", "", "", "", "<= 1.50x", false, ""};
  SystemMedia media;
  Link link(media.ports, *media.socket, media.clock);
  Loader loader(link);
  if (!probe.StartUdp(probeAddress, kLoaderUdpPort) || link.Open("NETWORK " + probeAddress) != 0) {
    row.note = "the simulated probe could not be reached";
    return {row};
  }
  // Repeated and interleaved, the fastest of each kept: on a busy machine the fastest run is the
  // one least disturbed by others.
  std::vector<double> updates, floors, reads, cpus;
  size_t roundTrips = 0;
  bool allExact = true;
  // Each repeat runs the update, replays its logged exchanges as a ping-pong, then times reading
  // the file alone. Each of the lists keeps its fastest value.
  for (int i = 0; i < kUdpRepeats; ++i) {
    UpdateRun run = TimedUpdate(loader, file, probe);
    allExact = allExact && run.result == 0 && run.flashExact;
    updates.push_back(run.wallSeconds);
    cpus.push_back(run.cpuSeconds);
    roundTrips = run.log.exchanges.size();
    floors.push_back(PingPongSeconds(run.log.exchanges, UniqueLoopbackAddress()));
    reads.push_back(ReadBlocksSeconds(file));
  }
  link.Close();
  const double update = Fastest(updates), floor = Fastest(floors);
  row.measured = Seconds(update);
  row.floor = Seconds(floor) + " ping-pong";
  row.ratio = Ratio(update / floor);
  // floor > 0 excludes the -1 of a failed ping-pong, and the update may take up to 1.5 times the
  // ping-pong.
  row.holds = allExact && floor > 0 && update / floor <= 1.5;
  row.note = std::to_string(roundTrips) + " round trips, fastest of " + std::to_string(kUdpRepeats) +
             "; tool thread CPU " + Seconds(Fastest(cpus)) + ", of which reading the file alone " +
             Seconds(Fastest(reads)) +
             (allExact ? "; flash exact every run" : "; AN UPDATE FAILED OR THE FLASH DIFFERS");
  return {row};
}

namespace {

// A thread that keeps one core busy while it lives. On a virtual machine whose cores all sleep,
// every wake-up of a thread can take milliseconds; a stop-and-wait link wakes several threads per
// block, so that latency, not the tool, would set the pace. Benchmarks on such machines commonly
// keep the cores out of deep idle for the same reason.
class BusyCore {
 public:
  // The spinning thread starts in the constructor and runs until the destructor stops it. Relaxed
  // loads suffice because the flag carries no other data and join waits for the loop to end.
  BusyCore()
      : thread_([this] {
          while (!stop_.load(std::memory_order_relaxed)) {
          }
        }) {}
  ~BusyCore() {
    stop_ = true;
    thread_.join();
  }

 private:
  // stop_ is declared before thread_, so it is initialized before the thread can read it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::vector<Row> SerialUpdateRows(bool keepCoreBusy) {
  TempDir dir;
  const FirmwareFile file = MakeFirmwareFile(dir.path(), kSerialImageBytes);
  sim::ProbeConfig config;
  config.startSpeedBps = kLineSpeedBps;
  config.faults.paceLine = true;
  SimProbeOnPty sim(config, 7);
  SystemMedia media;
  LineSerialPort line(media.ports);
  line.PaceWrites(true);
  Link link(line, *media.socket, media.clock);
  Loader loader(link);
  Row rate{keepCoreBusy ? "2 the same with one core kept busy" : "2 update over pty at 115200, 256 KiB data",
           "",
           "",
           "",
           "<= 1.02x",
           false,
           ""};
  Row cpu{"2 tool CPU time during that update", "", "", "", "< 5%", false, ""};
  if (!sim.ok() || link.Open(sim.Spec(kLineSpeedBps)) != 0) {
    rate.note = "the simulated probe could not be reached";
    return {rate};
  }
  UpdateRun run;
  {
    // The busy thread lives only for the timed update; leaving the block sets its flag and joins
    // it.
    std::optional<BusyCore> busy;
    if (keepCoreBusy) busy.emplace();
    run = TimedUpdate(loader, file, sim.probe());
  }
  link.Close();
  const bool exact = run.result == 0 && run.flashExact;
  // This counts both directions' logged bytes at 10 bit times per byte; for example, 288000 bytes
  // give 25 s.
  const double wire = static_cast<double>(run.log.envelopeBytes) * 10 / kLineSpeedBps;
  rate.measured = Seconds(run.wallSeconds);
  rate.floor = Seconds(wire) + " on the wire";
  rate.ratio = Ratio(run.wallSeconds / wire);
  // The paced serial target is tighter than UDP's: at most 2% over the wire time.
  rate.holds = exact && run.wallSeconds / wire <= 1.02;
  // This is image bytes per wall second, set against 11520, the line's 115200 bit/s at 10 bits per
  // byte; for example, 262144 bytes in 25 s give 10485.
  const double payloadRate = static_cast<double>(file.image.size()) / run.wallSeconds;
  rate.note = std::to_string(run.log.envelopeBytes) + " line bytes both ways in " +
              std::to_string(run.log.exchanges.size()) + " round trips; data rate " +
              std::to_string(static_cast<int>(payloadRate)) + " bytes/s of 11520" +
              (exact ? "; flash exact" : "; THE UPDATE FAILED OR THE FLASH DIFFERS");
  if (keepCoreBusy) return {rate};
  cpu.measured = Seconds(run.cpuSeconds) + " CPU";
  cpu.floor = Seconds(run.wallSeconds) + " wall";
  cpu.ratio = Percent(run.cpuSeconds / run.wallSeconds);
  // The row holds when the tool's thread was on the CPU for under 5% of the wall time.
  cpu.holds = run.cpuSeconds / run.wallSeconds < 0.05;
  cpu.note = "CPU time of the tool's thread, the pacing of its writes included";
  return {rate, cpu};
}

}  // namespace

std::vector<Row> FigureSerialUpdate() {
  // The plain run's two rows come first, then the busy-core rate row; each call builds its own
  // file, simulator and link.
  std::vector<Row> rows = SerialUpdateRows(false);
  for (Row& row : SerialUpdateRows(true)) rows.push_back(std::move(row));
  return rows;
}

// args[1] is the link spec and args[2] the firmware file. It returns 2 for a wrong argument count,
// 3 if the link does not open, 1 if programming or identification fails, and 0 otherwise.
int RunUpdateChild(const std::vector<std::string>& args) {
  if (args.size() != 3) return 2;
  RecordingStatus status(RecordingStatus::Keep::kCurrentText);
  SystemMedia media;
  Link link(media.ports, *media.socket, media.clock);
  Loader loader(link);
  if (link.Open(args[1]) != 0) return 3;
  FwReader reader;
  const int programmed = FwProgramPath(loader, reader, args[2], status);
  uint16_t loaderVersion = 0, firmwareVersion = 0;
  std::string serial;
  // Identify runs only after a successful update; otherwise identified takes the programming
  // result.
  const int identified =
      programmed == 0 ? loader.Identify(loaderVersion, firmwareVersion, serial) : programmed;
  link.Close();
  return programmed == 0 && identified == 0 ? 0 : 1;
}

}  // namespace tarnlink::bench
