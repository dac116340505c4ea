// tarnlink-bench-win32-dialog.exe: how long the native Windows dialog's message loop goes without
// answering while an Update works, and the tool's CPU time meanwhile. The dialog runs in this
// process, on a thread of its own as tarnlink.exe runs it, against the simulated probe that
// scripts/bench starts on a pty paced at 9600 bit/s and maps to a COM port (TARNLINK_BENCH_COM).
// A probe thread sends the dialog WM_NULL every 10 ms and notes the longest round trip. A small
// image keeps the run short. Targets: the loop never waits more than 50 ms; the process uses at
// most 5 % of the wall time.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "firmware/fw_files.h"
#include "firmware/program.h"
#include "firmware/srec_write.h"
#include "loader/flash_ops.h"
#include "ops/system_probe.h"
#include "platform/win32_text.h"
#include "tools/mkfw.h"
#include "win32/resource.h"
#include "win32/setup_app.h"

namespace tarnlink::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kMaxWaitMs = 50.0;
constexpr double kMaxCpuShare = 0.05;
constexpr uint32_t kImageBytes = 8 * 1024;
constexpr uint16_t kVersion = 7;

// FILETIME durations count 100 ns units, so dividing by 1e7 gives seconds. Kernel and user time of
// the whole process are summed, including the probe thread and the waiting main thread.
double ProcessCpuSeconds() {
  FILETIME created{}, exited{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

void Report(const char* what, double value, const char* unit, double target, bool holds) {
  std::printf("%-58s %9.2f %-3s (target <= %.2f %s) %s\n", what, value, unit, target, unit,
              holds ? "holds" : "FAILS");
}

// This returns the first visible window of the thread that has an IDC_CONNECT child, or null.
// Returning FALSE from the callback stops the enumeration there.
HWND FindDialog(DWORD threadId) {
  HWND found = nullptr;
  EnumThreadWindows(
      threadId,
      [](HWND window, LPARAM data) -> BOOL {
        if (!IsWindowVisible(window) || !GetDlgItem(window, IDC_CONNECT)) return TRUE;
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The condition is tested before the deadline, so one that already holds returns true at once.
// Otherwise it is polled every 10 ms until it holds or the time is over.
bool WaitFor(const auto& condition, std::chrono::seconds within) {
  const auto deadline = Clock::now() + within;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Text longer than 255 characters is cut off.
std::wstring StatusOf(HWND dialog) {
  wchar_t text[256] = {};
  GetDlgItemTextW(dialog, IDC_STATUS, text, 256);
  return text;
}

int Run() {
  const char* com = std::getenv("TARNLINK_BENCH_COM");
  // The port index is the number after "COM", so "COM7" gives 7.
  if (!com || std::string(com).rfind("COM", 0) != 0) {
    std::fprintf(stderr,
                 "tarnlink-bench-win32-dialog: no COM port of a simulated probe (TARNLINK_BENCH_COM)\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarnlink-bench-win32-dialog";
  std::filesystem::create_directories(folder);
  mkfw::ImageOptions image;
  image.version = kVersion;
  image.imageBytes = kImageBytes;
  {
    const std::string text = SrecFileText(mkfw::MakeFirmwareImage(image), kFirmwareAddress, SrecFormat{},
                                          "bench firmware", kMinFirmwareFileBytes);
    // The file goes where FwFilePath places this id and version in the folder that the SystemProbe
    // below is given.
    std::FILE* file = _wfopen(FwFilePath(folder, kFirmwareId, kVersion).wstring().c_str(), L"wb");
    if (!file) return 2;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }

  SetupSettings settings;
  settings.portIndex = std::atoi(com + 3);
  settings.speedIndex = 0;  // 9600 bit/s
  std::atomic<DWORD> threadId{0};
  std::atomic<bool> ended{false};
  // The dialog thread owns the probe and the session. ended turns true only once RunModal has
  // returned.
  std::thread ui([&] {
    threadId = GetCurrentThreadId();
    SystemProbe probe(folder, {});
    win32dlg::SetupSession session(GetModuleHandleW(nullptr), probe.Context(), DeviceRoots{}, "127.0.0.2");
    session.Behaviour().LoadSettings(settings);
    session.RunModal();
    ended = true;
  });
  HWND dialog = nullptr;
  // dialog is set inside the condition. If no such window appears within 20 s it stays null,
  // nothing is clicked, and the result stays 2.
  WaitFor([&] { return threadId != 0 && (dialog = FindDialog(threadId)) != nullptr; }, 20s);
  const auto click = [&dialog](int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
  // The dialog counts as idle while IDOK is enabled. click only posts BM_CLICK, so each action
  // first waits up to 5 s for the dialog to become busy, then for it to become idle again.
  const auto idle = [&dialog] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; };
  int status = 2;
  if (dialog) {
    click(IDC_CONNECT);
    WaitFor([&] { return !idle(); }, 5s);
    WaitFor(idle, 60s);
    // The exact passed text is required, and any other status skips the measurement.
    if (StatusOf(dialog) != L"Connecting to TARN Loader passed!") {
      std::fprintf(stderr, "tarnlink-bench-win32-dialog: Connect over %s failed: %s\n", com,
                   win32::Narrow(StatusOf(dialog)).c_str());
    } else {
      // The probe: WM_NULL every 10 ms, the longest round trip through the dialog's loop.
      std::atomic<bool> probing{true};
      double longestMs = 0;
      // longestMs is written only by this thread and read after join.
      std::thread probe([&] {
        while (probing) {
          const auto sent = Clock::now();
          DWORD_PTR answer = 0;
          // The call blocks until the dialog's thread has handled WM_NULL, or for 5000 ms, so a
          // stall longer than that is measured as about 5 s.
          SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
          longestMs =
              std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
          std::this_thread::sleep_for(10ms);
        }
      });
      const auto wall0 = Clock::now();
      const double cpu0 = ProcessCpuSeconds();
      click(IDC_UPDATE);
      WaitFor([&] { return !idle(); }, 5s);
      WaitFor(idle, 300s);
      const double cpu = ProcessCpuSeconds() - cpu0;
      const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
      probing = false;
      probe.join();
      std::printf(
          "Win32 dialog under Wine: Update of a %u KiB image (smaller than a real one, to stay short)\n"
          "over %s, a pty paced at 9600 bit/s: %.1f s, \"%s\"\n",
          kImageBytes / 1024, com, wall, win32::Narrow(StatusOf(dialog)).c_str());
      Report("  longest wait of the dialog's message loop", longestMs, "ms", kMaxWaitMs,
             longestMs <= kMaxWaitMs);
      // Example: 0.6 s of CPU over 20 s of wall time is 3 %, within the 5 % target.
      Report("  tool CPU time / wall time", 100.0 * cpu / wall, "%", 100.0 * kMaxCpuShare,
             cpu / wall <= kMaxCpuShare);
      // 0 only when both targets hold. 2 remains when no dialog was found or Connect did not pass.
      status = longestMs <= kMaxWaitMs && cpu / wall <= kMaxCpuShare ? 0 : 1;
    }
    // Cancel closes the dialog, so that RunModal returns and ended becomes true.
    click(IDCANCEL);
  }
  // If the dialog thread has still not ended after 20 s, WM_QUIT is posted to its queue so that
  // join can return.
  if (!WaitFor([&] { return ended.load(); }, 20s)) PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  ui.join();
  std::filesystem::remove_all(folder);
  return status;
}

}  // namespace
}  // namespace tarnlink::bench

int main() { return tarnlink::bench::Run(); }
