#pragma once
// CSetupApp: the whole life of the tool is one modal run of the setup dialog, between loading the
// persisted settings into it and, after OK only, storing them again.
#include <QApplication>
#include <QString>

namespace tarnlink {

class MessageBoxes;

class CSetupApp : public QApplication {
  Q_OBJECT

 public:
  CSetupApp(int& argc, char** argv);

  // The start-up routine: runs the dialog and returns false, so that the process then ends.
  bool InitInstance();
};

// The start-up steps with the parts that tests replace: creates the dialog, loads the settings
// into it, runs it modally and stores the settings when it ended with OK. Returns the dialog's
// result (QDialog::Accepted or QDialog::Rejected).
int RunSetupDialog(MessageBoxes& messageBoxes, const QString& fallbackAddress);

}  // namespace tarnlink
