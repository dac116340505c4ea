// tarnlink-bench-dialog: how long the dialog's event loop goes without running while a command
// works, and the tool's CPU time meanwhile. The dialog runs under Qt's offscreen platform against
// the simulated probe in this process; a QTimer that should fire every few milliseconds notes how
// late it comes. Two runs: a whole Update over a pty paced at 9600 bit/s (a small image, so it
// stays short), and Connect with no probe answering (ten attempts). Targets: the event loop never
// waits more than 50 ms; during the Update the tool's threads (the dialog's and its command
// worker's, not the simulated probe's) use at most 5 % of the wall time.
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/message_boxes.h"
#include "app/setup_dlg.h"
#include "bench/bench_support.h"
#include "bench/line_port.h"
#include "firmware/fw_files.h"
#include "firmware/srec.h"
#include "link/channels.h"
#include "loader/loader.h"
#include "platform/exe_path.h"

namespace tarnlink::bench {
namespace {

constexpr double kMaxLatenessMs = 50.0;
constexpr double kMaxCpuShare = 0.05;
constexpr int kTimerIntervalMs = 5;
constexpr uint32_t kImageBytes = 16 * 1024;
constexpr int kComNumber = 3;

// A box in a benchmark would wait for a click nobody gives: print it instead.
class PrintedMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget*, const QString& caption, const QString& text, QMessageBox::Icon) override {
    std::fprintf(stderr, "  [box %s] %s\n", qUtf8Printable(caption), qUtf8Printable(text));
  }
  bool AskYesNo(QWidget*, const QString&, const QString&, QMessageBox::Icon,
                QMessageBox::StandardButton) override {
    return false;
  }
};

// Notes the longest gap between two runs of the event loop's timers.
class LatenessProbe {
 public:
  LatenessProbe() {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const double nowMs = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
      const double lateMs = nowMs - m_lastMs - kTimerIntervalMs;
      if (lateMs > m_worstMs) m_worstMs = lateMs;
      m_lastMs = nowMs;
    });
  }
  void Start() {
    m_worstMs = 0;
    m_clock.start();
    m_lastMs = 0;
    m_timer.start(kTimerIntervalMs);
  }
  double StopMs() {
    m_timer.stop();
    return m_worstMs;
  }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  double m_lastMs = 0;
  double m_worstMs = 0;
};

// CPU seconds of this process's threads with this name (Linux: /proc/self/task/*/comm).
double CpuSecondsOfThreadsNamed(const std::string& prefix) {
  double seconds = 0;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm.rfind(prefix, 0) != 0) continue;
    std::string stat;
    std::getline(std::ifstream(task.path() / "stat"), stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoul(field);
      if (i == 15) stime = std::stoul(field);
    }
    seconds += static_cast<double>(utime + stime) / ticks;
  }
  return seconds;
}

// The dialog's thread and its command worker: the tool, without the simulated probe's threads.
double ToolCpuSeconds() { return ThreadCpuSeconds() + CpuSecondsOfThreadsNamed("tarnlink comman"); }

// What the dialog works through: a link of the bench's own on ports and the machine's socket and
// clock, its loader and firmware reader, with firmware files looked for in directory.
struct DialogProbe {
  DialogProbe(SerialPortOpener& ports, SystemMedia& media, const std::filesystem::path& directory)
      : link(ports, *media.socket, media.clock), context(link, loader, reader, {directory}) {}
  Link link;
  Loader loader{link};
  FwReader reader;
  ProbeContext context;
};

void Await(CSetupDlg& dialog) {
  if (!dialog.CommandRunning()) return;
  QEventLoop loop;
  QObject::connect(&dialog, &CSetupDlg::commandFinished, &loop, &QEventLoop::quit);
  loop.exec();
}

// Lets the shown dialog lay out and paint itself for the first time before anything is measured.
void Settle() {
  QEventLoop loop;
  QTimer::singleShot(300, &loop, &QEventLoop::quit);
  loop.exec();
}

void Report(const char* what, double value, const char* unit, double target, bool holds) {
  std::printf("%-58s %9.2f %-3s (target <= %.2f %s) %s\n", what, value, unit, target, unit,
              holds ? "holds" : "FAILS");
}

int Run() {
  TempDir exeDir;
  const FirmwareFile file = MakeFirmwareFile(exeDir.path(), kImageBytes, 7);
  std::filesystem::rename(file.path, FwFilePath(exeDir.path(), kFirmwareId, 7));
  PrintedMessageBoxes boxes;
  bool allHold = true;

  {
    sim::ProbeConfig config;
    config.firmwareVersion = 0;
    config.startSpeedBps = 9600;
    config.faults.paceLine = true;
    SimProbeOnPty sim(config, kComNumber);
    // The tool's own writes leave at the line speed too, as through a real UART.
    SystemMedia media;
    LineSerialPort line(media.ports);
    line.PaceWrites(true);
    DialogProbe tool(line, media, exeDir.path());
    if (!sim.ok()) {
      std::fprintf(stderr, "tarnlink-bench-dialog: no pty for the simulated probe\n");
      return 2;
    }
    CSetupDlg dialog(tool.context, DeviceRoots{}, boxes, QString::fromStdString(UniqueLoopbackAddress()));
    dialog.Core().m_portIndex = kComNumber;
    dialog.Core().m_speedIndex = 0;  // 9600 bit/s
    dialog.show();
    dialog.OnConnect();
    Await(dialog);
    if (dialog.Core().m_loaderVersion == 0) {
      std::fprintf(stderr, "tarnlink-bench-dialog: Connect over the pty failed\n");
      return 2;
    }
    LatenessProbe probe;
    probe.Start();
    const double wall0 = WallSeconds();
    const double cpu0 = ToolCpuSeconds();
    dialog.OnUpdate();
    Await(dialog);
    const double cpu = ToolCpuSeconds() - cpu0;
    const double wall = WallSeconds() - wall0;
    const double lateMs = probe.StopMs();
    std::printf("Update of a %u KiB image over a pty paced at 9600 bit/s: %.1f s, \"%s\"\n",
                kImageBytes / 1024, wall, qUtf8Printable(dialog.findChild<QLabel*>("statusText")->text()));
    Report("  longest wait of the dialog's event loop", lateMs, "ms", kMaxLatenessMs,
           lateMs <= kMaxLatenessMs);
    Report("  tool CPU time / wall time", 100.0 * cpu / wall, "%", 100.0 * kMaxCpuShare,
           cpu / wall <= kMaxCpuShare);
    allHold = allHold && lateMs <= kMaxLatenessMs && cpu / wall <= kMaxCpuShare;
    dialog.OnCancel();
    Await(dialog);
  }

  {
    // Probes that never answer at both addresses: every attempt waits out its start-up.
    sim::ProbeConfig silent;
    silent.faults.stopAfterRequests = 0;
    sim::SimProbe configured(silent);
    sim::SimProbe fallback(silent);
    const std::string configuredAddress = UniqueLoopbackAddress();
    const std::string fallbackAddress = UniqueLoopbackAddress();
    if (!configured.StartUdp(configuredAddress, 2001) || !fallback.StartUdp(fallbackAddress, 2001)) {
      std::fprintf(stderr, "tarnlink-bench-dialog: cannot serve the silent probes\n");
      return 2;
    }
    SystemMedia media;
    DialogProbe tool(media.ports, media, exeDir.path());
    CSetupDlg dialog(tool.context, DeviceRoots{}, boxes, QString::fromStdString(fallbackAddress));
    dialog.Core().m_portIndex = 0;
    dialog.Core().m_speedIndex = 0;
    dialog.Core().m_tarnIp = configuredAddress;
    dialog.show();
    Settle();
    LatenessProbe probe;
    probe.Start();
    const double wall0 = WallSeconds();
    dialog.OnConnect();
    Await(dialog);
    const double wall = WallSeconds() - wall0;
    const double lateMs = probe.StopMs();
    std::printf("Connect with no probe answering: %.1f s, \"%s\"\n", wall,
                qUtf8Printable(dialog.findChild<QLabel*>("statusText")->text()));
    Report("  longest wait of the dialog's event loop", lateMs, "ms", kMaxLatenessMs,
           lateMs <= kMaxLatenessMs);
    allHold = allHold && lateMs <= kMaxLatenessMs;
    configured.Stop();
    fallback.Stop();
  }
  return allHold ? 0 : 1;
}

}  // namespace
}  // namespace tarnlink::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return tarnlink::bench::Run();
}
