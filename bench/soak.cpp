#include "bench/soak.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fstream>
#include "bench/bench_support.h"
#include "bench/line_port.h"
#include "firmware/image_header.h"
#include "firmware/program.h"
#include "firmware/srec.h"
#include "link/channels.h"
#include "loader/fields.h"
#include "loader/flash_ops.h"
#include "loader/loader.h"
#include "ops/probe_ops.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"
#include "tools/mkfw.h"

namespace tarnlink::bench {
namespace {

constexpr uint32_t kLineSpeedBps = 115200;
constexpr int kComNumber = 7;
constexpr uint32_t kProgramExtraWaitMs = 1000;  // what Loader::ProgramBlock grants the loader
constexpr uint32_t kEraseExtraWaitMs = 10000;   // what Loader::EraseSector grants the loader
constexpr uint32_t kNetBaseWaitMs = 100;
constexpr uint32_t kSerialBaseWaitMs = 200;
constexpr uint32_t kIdentifyPauseMs = 1000;  // Loader::Identify's pause after an 'r' echo

// The tool's reply time-out for a request of requestBytes payload and this extra wait.
uint32_t ReplyTimeoutMs(bool serial, uint32_t requestBytes, uint32_t extraWaitMs) {
  if (!serial) return extraWaitMs + kNetBaseWaitMs;
  return (requestBytes + 2 + kMaxFrameBytes) * 10000 / kLineSpeedBps + extraWaitMs + kSerialBaseWaitMs;
}

// The longest the link may stay quiet, with neither a frame sent nor a receive ended: the fifth
// pass of an erase waits 16 times its extra wait beyond the base, and Loader::Identify may pause once.
// At the wait scale, plus slack for starting the probe and for a loaded machine.
double QuietBoundSeconds(unsigned waitScale) {
  const double linkMs = ReplyTimeoutMs(true, kMaxRequestPayload, 16 * kEraseExtraWaitMs) + kIdentifyPauseMs;
  return linkMs / waitScale / 1000 + 3.0;
}

// Writes one byte to the parent at every frame event: the link is alive.
class Heartbeat final : public LinkTrace {
 public:
  Heartbeat(int fd, bool verbose) : fd_(fd), verbose_(verbose) {}
  void FrameSent(const uint8_t* frame, size_t length) override {
    if (verbose_)
      std::fprintf(stderr, "tool: sent seq %d, %zu bytes, '%c'\n", frame[0] >> 6, length,
                   length > 2 ? frame[2] : '-');
    Beat();
  }
  void FrameReceived(const uint8_t* frame, int count) override {
    if (verbose_)
      std::fprintf(stderr, "tool: received %d%s\n", count,
                   count > 0 ? (" seq " + std::to_string(frame[0] >> 6)).c_str() : "");
    Beat();
  }

 private:
  void Beat() { (void)!::write(fd_, "h", 1); }
  int fd_;
  bool verbose_;
};

// "0" when the flash holds what it must; else how many bytes differ and, for the first few, where
// (offset into the image) and which bits (flash XOR file), as one token: "2:0xa05^04,0xa41^04".
std::string DifferenceText(const std::vector<uint8_t>& flash, const std::vector<uint8_t>& expected) {
  size_t count = 0;
  std::string where;
  for (size_t i = 0; i < expected.size(); ++i) {
    const uint8_t got = i < flash.size() ? flash[i] : 0;
    if (got == expected[i]) continue;
    if (count++ < 4) {
      char text[32];
      std::snprintf(text, sizeof text, "%s0x%zx^%02x", where.empty() ? "" : ",", i, got ^ expected[i]);
      where += text;
    }
  }
  return count == 0 ? "0" : std::to_string(count) + ":" + where;
}

// The file a row programs, written beside the good one; the good one itself for kGood.
std::string RowFile(const SoakFault& fault, const std::string& goodPath, uint32_t imageBytes) {
  if (fault.file == SoakFile::kGood) return goodPath;
  mkfw::ImageOptions options;
  options.version = 8;
  options.seed = 8;
  options.imageBytes = fault.file == SoakFile::kOversizeImage ? 0x101000 : imageBytes;
  std::vector<uint8_t> image = mkfw::MakeFirmwareImage(options);
  if (fault.file == SoakFile::kFailingHeader) PutBe32(image.data() + 12, 0x3FFC0000);  // 4 * words wraps
  std::string text = SrecFileText(image, kFirmwareAddress, SrecFormat{}, "soak", kMinFirmwareFileBytes);
  if (fault.file == SoakFile::kBadRecordMidFile) {
    // The data record in the middle of the image: the checksum's last digit, before CR LF.
    const size_t first = text.find("\nS3"), last = text.rfind("\nS3");
    const size_t lineEnd = text.find('\n', text.find("\nS3", first + (last - first) / 2) + 1);
    text[lineEnd - 2] = text[lineEnd - 2] == '0' ? '1' : '0';
  }
  const std::string path = goodPath + ".row-" + std::to_string(::getpid());
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  return path;
}

// The child's side of one run; the result record goes to fd as
// "R <programming result> <Loader::Identify result> <marked 0/1> <flash difference> <last status text>\n".
// For a row whose file must be refused, the flash difference is against the working image.
void ChildRun(int fd, const SoakFault& fault, uint64_t seed, const SoakSettings& settings,
              const std::string& firmwarePath, const std::vector<uint8_t>& expectedFlash) {
  const unsigned scale = WaitScale(settings, fault.serial);
  SystemMedia media;
  ScaledTicks ticks(scale);
  ScaledUdpSocket udp(*media.socket, scale);
  LineSerialPort line(media.ports);
  Link link(line, udp, ticks);
  Loader loader(link);
  FwReader reader;

  sim::ProbeConfig config;
  config.startSpeedBps = kLineSpeedBps;
  config.verbose = settings.verbose;
  std::unique_ptr<SimProbeOnPty> onPty;
  std::unique_ptr<sim::SimProbe> onUdp;
  sim::SimProbe* probe = nullptr;
  std::string spec;
  if (fault.serial) {
    onPty = std::make_unique<SimProbeOnPty>(config, kComNumber);
    probe = &onPty->probe();
    spec = onPty->ok() ? onPty->Spec(kLineSpeedBps) : "";
  } else {
    onUdp = std::make_unique<sim::SimProbe>(config);
    probe = onUdp.get();
    spec = onUdp->StartUdp(settings.udpAddress, kLoaderUdpPort) ? "NETWORK " + settings.udpAddress : "";
  }
  std::string record;
  if (spec.empty() || link.Open(spec) != 0) {
    record = "R -1 0 - the channel to the simulated probe did not open\n";
  } else {
    // The fault starts once the channel is open, as the Update command finds it.
    sim::Faults faults = fault.probe;
    faults.seed = seed;
    probe->SetFaults(faults);
    line.CorruptWrites(fault.toolLineFlips, seed * 7919 + 1);

    Heartbeat heartbeat(fd, settings.verbose);
    RecordingStatus status(RecordingStatus::Keep::kCurrentText);
    int programmed = 0, identified = 0;
    // A row with a file that must be refused starts from a probe holding the working image.
    if (fault.file != SoakFile::kGood) probe->WriteFlash(kFirmwareAddress, expectedFlash);
    const std::string file = RowFile(fault, firmwarePath, settings.imageBytes);
    {
      TraceScope trace(link, &heartbeat);
      ProbeContext context(link, loader, reader, {});
      UpdateRequest request;
      request.file = file;
      request.verify = fault.verify;
      const UpdateResult result = OpUpdate(context, status, request, {});
      (result.failedStage == UpdateStage::kIdentify ? identified : programmed) = result.code;
    }
    if (file != firmwarePath) std::filesystem::remove(file);
    const std::vector<uint8_t> flash =
        probe->ReadFlash(kFirmwareAddress, static_cast<uint32_t>(expectedFlash.size()));
    const bool marked = std::equal(kImageMarker.begin(), kImageMarker.end(), flash.begin());
    link.Close();
    record = "R " + std::to_string(programmed) + " " + std::to_string(identified) + " " +
             (marked ? "1" : "0") + " " + DifferenceText(flash, expectedFlash) + " " + status.Current() +
             "\n";
  }
  (void)!::write(fd, record.data(), record.size());
}

RunResult Classify(const SoakFault& fault, const std::string& record) {
  RunResult result;
  int programmed = 0, identified = 0, marked = 0, used = 0;
  char difference[64] = {};
  if (std::sscanf(record.c_str(), "R %d %d %d %63s %n", &programmed, &identified, &marked, difference,
                  &used) < 4) {
    result.outcome = Outcome::kCrash;
    result.detail = "unreadable result";
    return result;
  }
  result.status = record.substr(static_cast<size_t>(used));
  while (!result.status.empty() && result.status.back() == '\n') result.status.pop_back();
  const bool exact = std::strcmp(difference, "0") == 0;
  if (fault.file != SoakFile::kGood && !exact) {
    result.outcome = Outcome::kWorkingImageLost;
    result.code = programmed;
    result.detail = std::string("bytes differing from the working image: ") + difference;
  } else if (programmed != 0 && fault.file == SoakFile::kGood && marked && !exact) {
    result.outcome = Outcome::kCorruptMarked;
    result.code = programmed;
    result.detail = std::string("marked, bytes differing: ") + difference;
  } else if (programmed != 0) {
    result.outcome = Outcome::kFailed;
    result.code = programmed;
  } else if (identified != 0) {
    result.outcome = Outcome::kFailed;
    result.code = identified;
    result.status = "Loader::Identify failed after a passed programming";
  } else {
    result.outcome =
        exact && fault.file == SoakFile::kGood ? Outcome::kPassedExact : Outcome::kSilentCorruption;
    if (!exact) result.detail = std::string("bytes differing: ") + difference;
  }
  return result;
}

}  // namespace

unsigned WaitScale(const SoakSettings& settings, bool serial) {
  return std::max(1u, serial ? std::min(settings.waitScale, kMaxSerialWaitScale) : settings.waitScale);
}

std::vector<SoakFault> SoakFaults(const SoakSettings& settings) {
  std::vector<SoakFault> faults;
  for (bool serial : {false, true}) {
    const std::string medium = serial ? "pty" : "udp";
    const unsigned scale = WaitScale(settings, serial);
    const auto add = [&](const std::string& name, sim::Faults probe, double toolFlips = 0) {
      faults.push_back({name + ", " + medium, serial, std::move(probe), toolFlips});
    };
    sim::Faults f;
    add("no fault", f);
    f = {};
    f.dropRequests = 0.2;
    add("20% requests dropped", f);
    f = {};
    f.dropReplies = 0.2;
    add("20% replies dropped", f);
    f = {};
    f.staleSequence = 0.2;
    add("20% replies with stale sequence", f);
    f = {};
    f.wrongLength = 0.2;
    add("20% replies with wrong length", f);
    f = {};
    f.notices = 0.2;
    add("20% requests answered by a notice first", f);
    // Every reply half as late again as a block's time-out: each block is sent twice or more, and
    // replies to earlier transmissions arrive while later transactions wait.
    f = {};
    f.replyDelayMs = ReplyTimeoutMs(serial, 1031, kProgramExtraWaitMs) * 3 / 2 / scale;
    add("replies late past the time-out", f);
    if (serial) {
      f = {};
      f.corruptBytes = 1e-3;
      add("1e-3 of line bytes corrupted, both ways", f, 1e-3);
      // Verify before the marker: whatever the flips get past the link, no corrupt image is marked.
      faults.push_back({"1e-3 of line bytes corrupted, both ways, --verify, " + medium, serial, f, 1e-3,
                        SoakFile::kGood, true});
    }
    // Files the dialog's Update must refuse before the first erase, with the working image kept.
    faults.push_back({"bad record mid-file, " + medium, serial, {}, 0, SoakFile::kBadRecordMidFile});
    faults.push_back({"oversize image, " + medium, serial, {}, 0, SoakFile::kOversizeImage});
    faults.push_back({"failing header, " + medium, serial, {}, 0, SoakFile::kFailingHeader});
    f = {};
    f.stopAfterRequests = 16 + static_cast<int64_t>(settings.imageBytes / 1024 / 2);
    add("probe stops answering mid-file", f);
    // Late replies and lost requests together. The 2-bit sequence number would take a reply four
    // transactions late for the reply to a lost request; a probe that delays every reply alike
    // never gets that far behind, which this row checks.
    f = {};
    f.replyDelayMs = ReplyTimeoutMs(serial, 1031, kProgramExtraWaitMs) * 3 / 2 / scale;
    f.dropRequests = 0.2;
    add("late replies and 20% requests dropped", f);
  }
  return faults;
}

RunResult RunSoak(const SoakFault& fault, uint64_t seed, const SoakSettings& settings,
                  const std::string& firmwarePath, const std::vector<uint8_t>& expectedFlash) {
  RunResult result;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    result.detail = "no pipe";
    return result;
  }
  std::fflush(nullptr);
  const double start = WallSeconds();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    ChildRun(pipeFds[1], fault, seed, settings, firmwarePath, expectedFlash);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    result.detail = "no fork";
    return result;
  }

  const int quietMs = static_cast<int>(QuietBoundSeconds(WaitScale(settings, fault.serial)) * 1000);
  std::string record;
  bool hung = false;
  for (;;) {
    pollfd readable{pipeFds[0], POLLIN, 0};
    const int ready = ::poll(&readable, 1, quietMs);
    if (ready == 0) {
      hung = true;
      ::kill(pid, SIGKILL);
      break;
    }
    char bytes[512];
    const ssize_t n = ::read(pipeFds[0], bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (!record.empty() || bytes[i] == 'R') record += bytes[i];
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.seconds = WallSeconds() - start;

  const bool recordDone = !record.empty() && record.back() == '\n';
  if (hung && !recordDone) {
    result.outcome = Outcome::kHang;
    result.detail = "no frame for " + std::to_string(quietMs) + " ms";
    return result;
  }
  if (!recordDone || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.outcome = Outcome::kCrash;
    result.detail = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                        : "exit " + std::to_string(WEXITSTATUS(status));
    return result;
  }
  RunResult classified = Classify(fault, record);
  classified.seconds = result.seconds;
  return classified;
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kPassedExact:
      return "passed-exact";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kSilentCorruption:
      return "silent-corruption";
    case Outcome::kCrash:
      return "crash";
    case Outcome::kHang:
      return "hang";
    case Outcome::kWorkingImageLost:
      return "image-lost";
    case Outcome::kCorruptMarked:
      return "corrupt-marked";
  }
  return "?";
}

void SoakTally::Add(const RunResult& result) {
  ++runs;
  ++counts[result.outcome];
  seconds += result.seconds;
  if (result.outcome == Outcome::kFailed)
    ++failures[std::to_string(result.code) + " \"" + result.status + "\""];
  if (result.outcome == Outcome::kCrash || result.outcome == Outcome::kHang ||
      result.outcome == Outcome::kSilentCorruption || result.outcome == Outcome::kWorkingImageLost ||
      result.outcome == Outcome::kCorruptMarked) {
    ++failures[std::string(OutcomeName(result.outcome)) + ": " + result.detail];
  }
}

void PrintSoakTable(const std::vector<SoakTally>& tallies, std::FILE* out) {
  size_t width = 5;
  for (const SoakTally& t : tallies) width = std::max(width, t.fault.size());
  std::fprintf(out, "%-*s  %4s  %6s  %6s  %6s  %5s  %4s  %6s  %7s  %7s\n", static_cast<int>(width), "fault",
               "runs", "exact", "failed", "silent", "crash", "hang", "erased", "c-marked", "s/run");
  for (const SoakTally& t : tallies) {
    const auto count = [&t](Outcome o) {
      const auto it = t.counts.find(o);
      return it == t.counts.end() ? 0 : it->second;
    };
    std::fprintf(out, "%-*s  %4d  %6d  %6d  %6d  %5d  %4d  %6d  %8d  %7.2f\n", static_cast<int>(width),
                 t.fault.c_str(), t.runs, count(Outcome::kPassedExact), count(Outcome::kFailed),
                 count(Outcome::kSilentCorruption), count(Outcome::kCrash), count(Outcome::kHang),
                 count(Outcome::kWorkingImageLost), count(Outcome::kCorruptMarked),
                 t.runs ? t.seconds / t.runs : 0.0);
    for (const auto& [what, n] : t.failures) std::fprintf(out, "    %dx %s\n", n, what.c_str());
  }
}

}  // namespace tarnlink::bench
