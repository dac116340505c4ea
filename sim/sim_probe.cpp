/*
 * Runs a simulated loader on one background thread that serves every UDP socket and pty handed to
 * it, plus an eventfd used only to wake that thread. The constructor loads or creates the flash
 * image. StartUdp and StartPty open a medium and pass it to Impl::Start, which appends it to the
 * shared list and starts the thread on the first call. Serve polls, then sends due scheduled
 * frames, applies a pending reset, reads requests and drains pty output, all under mu; log lines
 * go to the sink outside the lock. Stop joins the thread before closing descriptors, and the
 * accessors also take mu, so they can run while it serves.
 */
#include "sim/sim_probe.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>

#include "platform/port_names.h"
#include "sim/loader_core.h"
#include "sim/probe_impl.h"
#include "sim/sim_media.h"

namespace tarnlink::sim {
namespace {

// Longest single poll wait. It is also the default deadline, so Serve runs its loop at least this
// often even when nothing wakes it.
constexpr auto kLongestPoll = std::chrono::milliseconds(500);

// Rounds up so poll never returns before next: 2.3 ms left gives 3, not 2, which would otherwise
// wake once more with nothing due. A deadline now or past gives 0, so poll returns at once; longer
// waits are capped at 500 ms.
int PollTimeoutMs(Clock::time_point now, Clock::time_point next) {
  if (next <= now) return 0;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
  return static_cast<int>(std::min(wait, kLongestPoll).count());
}

// Removes the COMn link only while it still leads to this probe's pty.
void RemoveComLink(const Medium& medium) {
  if (medium.comLink.empty()) return;
  std::error_code ec;
  // A link that another probe has redirected elsewhere is left in place. If reading the link
  // fails, ec is set and nothing is removed.
  if (std::filesystem::read_symlink(medium.comLink, ec) == medium.name && !ec) {
    std::filesystem::remove(medium.comLink, ec);
  }
}

// Creates the map directory when needed and replaces any existing COMn symlink, but refuses a
// regular file or directory at that name. On success it stores the link path in *link, so Start
// and Stop can later remove it through RemoveComLink.
bool MakeComLink(int comNumber, const std::string& target, std::string* link, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path dir = PortMapDirectory();
  const fs::path path = dir / ("COM" + std::to_string(comNumber));
  std::error_code ec;
  fs::create_directories(dir, ec);
  const auto status = fs::symlink_status(path, ec);
  if (fs::exists(status) && !fs::is_symlink(status)) {
    *error = path.string() + " exists and is no link; left alone";
    return false;
  }
  if (fs::is_symlink(status)) fs::remove(path, ec);
  fs::create_symlink(target, path, ec);
  if (ec) {
    *error = "cannot link " + path.string() + ": " + ec.message();
    return false;
  }
  *link = path.string();
  return true;
}

}  // namespace

// With no flash file, flash starts from factory content and nothing is saved here. Any problem
// with the file leaves unusable set and the reason in lastError, and every later Start then
// refuses its medium.
SimProbe::SimProbe(ProbeConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
  Impl& p = *impl_;
  if (p.config.flashFile.empty()) {
    FillFactoryFlash(p.flash, p.config);
    return;
  }
  switch (p.flash.Load(p.config.flashFile, &p.lastError)) {
    case FlashModel::LoadResult::kLoaded:
      break;
    case FlashModel::LoadResult::kMissing:
      FillFactoryFlash(p.flash, p.config);
      // An image that cannot be made now would never be saved: better not to serve at all.
      p.unusable = !p.flash.SaveAtomically(p.config.flashFile, &p.lastError);
      break;
    case FlashModel::LoadResult::kFailed:
      // An image that exists but cannot be loaded is neither replaced with factory content nor
      // saved over.
      p.unusable = true;
      break;
  }
}

// Stop joins the serving thread before impl_ goes away; that thread's lambda holds this.
SimProbe::~SimProbe() { Stop(); }

bool SimProbe::StartUdp(const std::string& bindAddress, uint16_t port) {
  std::string error;
  const int fd = OpenUdpSocket(bindAddress, port, &error);
  if (fd < 0) {
    // lastError is written under mu because accessors read it from other threads, possibly while
    // an earlier medium is being served.
    std::lock_guard lock(impl_->mu);
    impl_->lastError = error;
    return false;
  }
  auto medium = std::make_unique<Medium>(Medium::Kind::kUdp);
  medium->fd = fd;
  medium->name = "udp " + bindAddress + ":" + std::to_string(port);
  return impl_->Start(std::move(medium));
}

// Both pty ends stay open while served: the master is polled, and the slave is closed only by Stop
// or on failure.
std::string SimProbe::StartPty(int comNumber) {
  PtyEnds ends;
  std::string error;
  auto medium = std::make_unique<Medium>(Medium::Kind::kPty);
  if (OpenPty(&ends, &error)) {
    medium->fd = ends.masterFd;
    medium->slaveFd = ends.slaveFd;
    medium->name = ends.slavePath;
    // If the link cannot be made, both pty ends are closed here. If Start refuses the medium,
    // Start has already closed them, and the empty result leaves the constructor's reason in
    // lastError.
    if (comNumber <= 0 || MakeComLink(comNumber, ends.slavePath, &medium->comLink, &error)) {
      return impl_->Start(std::move(medium)) ? ends.slavePath : std::string();
    }
    ::close(ends.masterFd);
    ::close(ends.slaveFd);
  }
  std::lock_guard lock(impl_->mu);
  impl_->lastError = error;
  return {};
}

// An unusable probe closes the medium's descriptors and any COM link it made, so callers never
// keep them. Otherwise the medium joins the list; the first medium starts the thread, and each
// later one wakes it so Serve rebuilds its poll set with the new descriptor instead of waiting up
// to 500 ms.
bool SimProbe::Impl::Start(std::unique_ptr<Medium> medium) {
  {
    std::lock_guard lock(mu);
    if (unusable) {
      ::close(medium->fd);
      if (medium->slaveFd >= 0) ::close(medium->slaveFd);
      RemoveComLink(*medium);
      return false;
    }
    media.push_back(std::move(medium));
  }
  if (!thread.joinable()) {
    // A fresh eventfd on each start, because Stop closes the previous one.
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Reset because the previous Stop left it true, so serving can start again after Stop.
    stopping = false;
    thread = std::thread([this] { Serve(); });
  } else {
    const uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
  }
  return true;
}

// The steps run in order: wake and join the thread, close the eventfd, then close media. Serve
// therefore never polls a closed descriptor. A second call finds no thread and an empty list, as
// when the destructor follows an explicit Stop.
void SimProbe::Stop() {
  Impl& p = *impl_;
  if (p.thread.joinable()) {
    p.stopping = true;
    const uint64_t one = 1;
    (void)!::write(p.wakeFd, &one, sizeof one);
    p.thread.join();
    ::close(p.wakeFd);
    p.wakeFd = -1;
  }
  std::lock_guard lock(p.mu);
  for (auto& medium : p.media) {
    ::close(medium->fd);
    if (medium->slaveFd >= 0) ::close(medium->slaveFd);
    RemoveComLink(*medium);
  }
  p.media.clear();
  // Scheduled frames refer to their medium, so they are dropped together with the media.
  p.scheduled.clear();
}

void SimProbe::Impl::Serve() {
  std::vector<pollfd> fds;
  while (!stopping) {
    const auto now = Clock::now();
    Clock::time_point next = now + kLongestPoll;
    {
      std::lock_guard lock(mu);
      // Slot 0 is the wake eventfd, and slot i + 1 belongs to media[i]; the loop below relies on
      // this layout.
      fds.assign(1, pollfd{wakeFd, POLLIN, 0});
      for (auto& medium : media) {
        short events = POLLIN;
        if (!medium->out.empty()) {
          // With paceLine, a medium whose next byte is not yet due is not polled for writing. A
          // writable pty would make poll return at once and spin, so its due time shortens the
          // wait instead.
          if (config.faults.paceLine && medium->nextByteAt > now) {
            next = std::min(next, medium->nextByteAt);
          } else {
            events |= POLLOUT;
          }
        }
        fds.push_back(pollfd{medium->fd, events, 0});
      }
      for (const auto& item : scheduled) next = std::min(next, item.due);
      if (resetAt) next = std::min(next, *resetAt);
    }
    ::poll(fds.data(), fds.size(), PollTimeoutMs(now, next));
    // Reading the eventfd resets its counter; otherwise every later poll would return at once. The
    // count itself is unused.
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      (void)!::read(wakeFd, &count, sizeof count);
    }
    {
      std::lock_guard lock(mu);
      const auto at = Clock::now();
      if (resetAt && *resetAt <= at) BackToLoader();
      // Frames whose time has come, in the order they were made.
      std::stable_sort(scheduled.begin(), scheduled.end(),
                       [](const ScheduledFrame& a, const ScheduledFrame& b) { return a.due < b.due; });
      // After the stable sort, frames due at the same instant still go out in the order they were
      // scheduled.
      while (!scheduled.empty() && scheduled.front().due <= at) {
        ScheduledFrame item = std::move(scheduled.front());
        scheduled.erase(scheduled.begin());
        SendFrame(*item.medium, item.peer, item.frame);
      }
      // The media list only grows while the thread runs, so the poll slots still match.
      for (size_t i = 0; i + 1 < fds.size(); ++i) {
        Medium& medium = *media[i];
        if (fds[i + 1].revents & (POLLIN | POLLERR)) {
          medium.kind == Medium::Kind::kUdp ? ReadUdp(medium, at) : ReadPty(medium, at);
        }
        // Runs for each pty every round, not only on POLLOUT; WritePty returns at once when
        // nothing is queued or the next byte is not yet due.
        if (medium.kind == Medium::Kind::kPty) WritePty(medium, at);
      }
    }
    // Runs outside mu, so a log sink that calls back into SimProbe's accessors does not deadlock.
    FlushLog();
  }
}

// Swaps the lines out and copies the sink under mu, then writes them without the lock. With no
// sink set, the lines go to standard error with the program prefix.
void SimProbe::Impl::FlushLog() {
  std::vector<std::string> lines;
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard lock(mu);
    if (logLines.empty()) return;
    lines.swap(logLines);
    sink = config.log;
  }
  for (const auto& line : lines) {
    if (sink) {
      sink(line);
    } else {
      std::cerr << "tarnix-sim: " << line << std::endl;
    }
  }
}

void SimProbe::Impl::ReadUdp(Medium& medium, Clock::time_point now) {
  // At most 64 datagrams per round, so one busy socket cannot starve the other media. The loop
  // stops at the first failed receive, including an empty queue, because of MSG_DONTWAIT.
  for (int i = 0; i < 64; ++i) {
    sockaddr_in peer{};
    socklen_t peerBytes = sizeof peer;
    const ssize_t n = ::recvfrom(medium.fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&peer), &peerBytes);
    if (n < 0) return;
    // The sender's address goes with the frame, so a reply can be sent back to that peer.
    HandleFrame(medium, peer, datagram.data(), static_cast<size_t>(n), now);
  }
}

// One read of up to 4096 bytes per round; the rest waits for the next poll.
void SimProbe::Impl::ReadPty(Medium& medium, Clock::time_point now) {
  uint8_t bytes[4096];
  const ssize_t n = ::read(medium.fd, bytes, sizeof bytes);
  if (n <= 0) return;
  // Bytes sent at another line speed arrive as noise: nothing in them is understood.
  if (ToolLineSpeedBps(medium.fd) != lineSpeedBps) {
    counters.noiseBytes += static_cast<uint64_t>(n);
    // Drops any partly decoded frame, so bytes before the noise are never joined to bytes after
    // it.
    medium.decoder.Reset();
    return;
  }
  const bool pacedIn = config.faults.paceRequests && lineSpeedBps > 0;
  // A byte takes 10 bit times, so this is 10,000,000 / bps microseconds, truncated: at 9600 bps it
  // is 1041 µs.
  const auto byteTime = std::chrono::microseconds(pacedIn ? 10'000'000 / lineSpeedBps : 0);
  for (ssize_t i = 0; i < n; ++i) {
    // Bytes read together arrived back to back: each ends one byte time after the one before.
    if (pacedIn) medium.inLineFreeAt = std::max(medium.inLineFreeAt, now) + byteTime;
    switch (medium.decoder.Feed(bytes[i])) {
      case EnvelopeDecoder::Step::kMore:
        break;
      case EnvelopeDecoder::Step::kFrame:
        // The reply cannot start before the request's last byte is in.
        if (pacedIn) medium.nextByteAt = std::max(medium.nextByteAt, medium.inLineFreeAt);
        // A pty has no peer address, so an empty one is passed.
        HandleFrame(medium, sockaddr_in{}, medium.frameBuffer.data(),
                    static_cast<size_t>(medium.decoder.Result()), now);
        break;
      case EnvelopeDecoder::Step::kFailed:
        ++counters.framesIgnored;
        break;
    }
  }
}

// With pacing, only bytes whose time has come are sent. At 9600 bps (1041 µs per byte), 3 ms past
// nextByteAt gives 1 + 2 = 3 bytes, because the duration division truncates.
void SimProbe::Impl::WritePty(Medium& medium, Clock::time_point now) {
  if (medium.out.empty()) return;
  size_t count = medium.out.size();
  const bool paced = config.faults.paceLine && lineSpeedBps > 0;
  const auto byteTime = std::chrono::microseconds(paced ? 10'000'000 / lineSpeedBps : 0);
  if (paced) {
    if (medium.nextByteAt > now) return;
    count = std::min<size_t>(count, 1 + (now - medium.nextByteAt) / byteTime);
  }
  // Only bytes up to a speed change leave together: after it they go at the new speed.
  std::vector<uint8_t> chunk;
  uint32_t speedAfter = 0;
  // The byte that carries a new speed ends the chunk, so later bytes wait for a write at that
  // speed.
  for (size_t i = 0; i < count && speedAfter == 0; ++i) {
    chunk.push_back(medium.out[i].byte);
    speedAfter = medium.out[i].speedAfterBps;
  }
  // A tool listening at another speed receives only garbage, never a frame start.
  if (ToolLineSpeedBps(medium.fd) != lineSpeedBps) std::fill(chunk.begin(), chunk.end(), uint8_t{0x00});
  const ssize_t n = ::write(medium.fd, chunk.data(), chunk.size());
  if (n <= 0) return;
  const auto sent = static_cast<size_t>(n);
  // The speed changes only when the whole chunk went out, including its marked last byte. After a
  // partial write the marked byte stays queued for a later round.
  if (sent == chunk.size() && speedAfter != 0) lineSpeedBps = speedAfter;
  medium.out.erase(medium.out.begin(), medium.out.begin() + static_cast<std::ptrdiff_t>(sent));
  // Advanced from its previous value rather than from now, so a round that runs late sends more
  // bytes next time, up to the count the elapsed time allows.
  if (paced) medium.nextByteAt += byteTime * static_cast<int64_t>(sent);
}

std::vector<uint8_t> SimProbe::ReadFlash(uint32_t address, uint32_t length) const {
  std::lock_guard lock(impl_->mu);
  return impl_->flash.Read(address, length);
}

// Each raw write is saved at once through SaveFlash, under the same lock as the write.
void SimProbe::WriteFlash(uint32_t address, std::span<const uint8_t> bytes) {
  std::lock_guard lock(impl_->mu);
  impl_->flash.Write(address, bytes);
  impl_->SaveFlash();
}

Counters SimProbe::GetCounters() const {
  std::lock_guard lock(impl_->mu);
  return impl_->counters;
}

// Reseeding from faults.seed and zeroing the request count make the same faults with the same seed
// draw the same random sequence from this point on.
void SimProbe::SetFaults(const Faults& faults) {
  std::lock_guard lock(impl_->mu);
  impl_->config.faults = faults;
  impl_->rng.seed(faults.seed);
  impl_->requestsSinceFaults = 0;
}

bool SimProbe::FirmwareStarted() const {
  std::lock_guard lock(impl_->mu);
  return impl_->firmwareStarted;
}

// Runs under mu, so it cannot interleave with a round of Serve.
void SimProbe::ResetLoader() {
  std::lock_guard lock(impl_->mu);
  impl_->BackToLoader();
}

uint32_t SimProbe::LineSpeedBps() const {
  std::lock_guard lock(impl_->mu);
  return impl_->lineSpeedBps;
}

std::string SimProbe::LastError() const {
  std::lock_guard lock(impl_->mu);
  return impl_->lastError;
}

uint16_t SimProbe::LoadedFirmwareVersion() const {
  std::lock_guard lock(impl_->mu);
  return sim::LoadedFirmwareVersion(impl_->flash, impl_->config);
}

}  // namespace tarnlink::sim
