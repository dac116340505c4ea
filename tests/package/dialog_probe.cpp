// Loaded with LD_PRELOAD into the installed dialog by the package check (installed_test.sh). Once
// the setup dialog is on screen it prints what the operator would read in its Newest Version and
// SN fields, then leaves the dialog with Cancel. The program under test stays the installed one,
// started from its installed path, with nothing added to it.
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <cstdio>

namespace {

QString FieldText(const QDialog* dialog, const char* name) {
  const auto* field = dialog->findChild<QLabel*>(QLatin1String(name));
  return field ? field->text() : QStringLiteral("(no field %1)").arg(QLatin1String(name));
}

void ReportAndCancel(QDialog* dialog) {
  std::printf("window %s\n", qUtf8Printable(dialog->windowTitle()));
  std::printf("newest %s\n", qUtf8Printable(FieldText(dialog, "newestVersionText")));
  std::printf("serial %s\n", qUtf8Printable(FieldText(dialog, "serialNumberText")));
  std::fflush(stdout);
  dialog->reject();
}

// Application-wide event filter: it sees the setup dialog's Show before the dialog handles it, and
// reads the fields on the next turn of the event loop, when the dialog has filled them.
class SetupDialogWatcher final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_seen && event->type() == QEvent::Show && watched->objectName() == QLatin1String("SetupDlg")) {
      if (auto* dialog = qobject_cast<QDialog*>(watched)) {
        m_seen = true;
        QTimer::singleShot(0, dialog, [dialog] { ReportAndCancel(dialog); });
      }
    }
    return false;
  }

 private:
  bool m_seen = false;
};

void InstallWatcher() { qApp->installEventFilter(new SetupDialogWatcher(qApp)); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallWatcher)
