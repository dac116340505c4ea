#pragma once
// CSetupApp: the whole life of the tool is one modal run of the setup dialog, between loading the
// persisted settings into it and, after OK only, storing them again. The application object
// holds the link, loader and firmware reader that the dialog's commands work through.
#include <QApplication>
#include <QString>
#include <functional>
#include <iosfwd>

#include "ops/system_probe.h"
#include "platform/serial_devices.h"

namespace tarnlink {

class MessageBoxes;

class CSetupApp : public QApplication {
  Q_OBJECT

 public:
  CSetupApp(int& argc, char** argv);

  // The start-up routine: runs the dialog and returns false, so that the process then ends.
  bool InitInstance();

 private:
  SystemProbe m_probe;
};

// The start-up steps with the parts that tests replace: creates the dialog on probe and the
// device roots of its Port list, loads the settings into it, runs it modally and stores the
// settings when it ended with OK. Returns the dialog's result (QDialog::Accepted or
// QDialog::Rejected).
int RunSetupDialog(ProbeContext& probe, const DeviceRoots& portRoots, MessageBoxes& messageBoxes,
                   const QString& fallbackAddress);

// The dialog's last resort: runs body and returns its exit status; an exception that escapes it
// ends the tool with exit status 1 and one line on err saying what went wrong, not with an abort.
int RunWithLastResort(const std::function<int()>& body, std::ostream& err);

}  // namespace tarnlink
