// tarnlink-screenshot: renders the setup dialog as an operator sees it after a successful Connect
// (against the simulated probe, in this process) into a PNG, for the README. Run it under Qt's
// offscreen platform; scripts/screenshot does.
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "app/message_boxes.h"
#include "app/setup_dlg.h"
#include "firmware/fw_files.h"
#include "ops/system_probe.h"
#include "settings/setup_settings.h"
#include "sim/sim_probe.h"

namespace {

// A box in a picture would wait for a click nobody gives: report on standard error instead.
class PrintedMessageBoxes final : public tarnlink::MessageBoxes {
 public:
  void Show(QWidget*, const QString& caption, const QString& text, QMessageBox::Icon) override {
    std::fprintf(stderr, "tarnlink-screenshot: %s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
  }
  bool AskYesNo(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon,
                QMessageBox::StandardButton) override {
    Show(owner, caption, text, icon);
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: tarnlink-screenshot OUTPUT.png PROBE-ADDRESS\n");
    return 2;
  }
  QApplication app(argc, argv);
  const QString output = QString::fromLocal8Bit(argv[1]);
  const std::string probeAddress = argv[2];

  tarnlink::sim::ProbeConfig config;
  config.firmwareVersion = 101;
  config.serialNumber = "4B7C2D19";
  tarnlink::sim::SimProbe probe(config);
  if (!probe.StartUdp(probeAddress)) {
    std::fprintf(stderr, "tarnlink-screenshot: cannot serve the simulated probe on %s\n",
                 probeAddress.c_str());
    return 1;
  }

  PrintedMessageBoxes boxes;
  tarnlink::SystemProbe tool(tarnlink::FwToolDirectory(), {});
  tarnlink::CSetupDlg dialog(tool.Context(), tarnlink::DeviceRoots{}, boxes,
                             tarnlink::kFallbackLoaderAddress);
  tarnlink::SetupSettings settings;
  settings.tarnIp = probeAddress;
  settings.configFile = "tarnix.cfg";
  dialog.Core().LoadSettings(settings);
  dialog.show();
  // Connect runs on the dialog's worker thread; the picture is taken once its result is shown.
  QEventLoop connected;
  QObject::connect(&dialog, &tarnlink::CSetupDlg::commandFinished, &connected, &QEventLoop::quit);
  dialog.OnConnect();
  if (dialog.CommandRunning()) connected.exec();
  QApplication::processEvents();

  const bool saved = dialog.grab().save(output, "PNG");
  probe.Stop();
  if (!saved) {
    std::fprintf(stderr, "tarnlink-screenshot: cannot write %s\n", qUtf8Printable(output));
    return 1;
  }
  return 0;
}
