#pragma once
// CSetupApp: the whole life of the tool is one modal run of the setup dialog, between loading the
// persisted settings into it and, after OK only, storing them again.
#include <QApplication>
#include <QString>
#include <functional>
#include <iosfwd>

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

// The dialog's last resort: runs body and returns its exit status; an exception that escapes it
// ends the tool with exit status 1 and one line on err saying what went wrong, not with an abort.
int RunWithLastResort(const std::function<int()>& body, std::ostream& err);

}  // namespace tarnlink
