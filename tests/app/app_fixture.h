#pragma once
// The dialog under Qt's offscreen platform, with its message boxes answered by a recorder, its
// settings and firmware folder in temporary places, and every status text it paints recorded.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/message_boxes.h"
#include "app/setup_dlg.h"
#include "settings/setup_settings.h"
#include "testkit/link_under_test.h"
#include "testkit/temp_dir.h"
#include "tests/app/settings_store.h"

namespace tarnlink::testing {

// The QApplication of the test process (created on first use).
void EnsureApplication();

// One message box or question as the dialog asked for it, with what the operator saw meanwhile.
struct ShownBox {
  bool question = false;
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool waitCursor = false;  // the busy cursor was on while it showed
  QString status;           // the status line's text while it showed
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;  // a question's, for Enter
};

class RecordingMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon) override;
  bool AskYesNo(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon,
                QMessageBox::StandardButton defaultButton) override;

  std::vector<ShownBox> shown;
  std::deque<bool> answers;  // for the questions, in order; an unexpected question fails the test
  // Runs while a question is open, before it is answered (the operator still reading it).
  std::function<void()> whileAsking;

 private:
  ShownBox Record(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon);
};

// Records the text of the status label each time it is painted.
class PaintedTexts : public QObject {
 public:
  explicit PaintedTexts(QLabel* label);
  std::vector<std::string> texts;
  std::vector<std::string> barTexts;  // the bar's text as each status text was painted; "" when hidden
  bool Contains(const std::string& text) const;
  void Clear() {
    texts.clear();
    barTexts.clear();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* label_;
};

// Waits (generously) until the dialog has presented the result of the command it is running, if
// any; false when it never did.
bool AwaitCommand(CSetupDlg& dialog);
// Clicks the button and waits for the command it started to be presented.
void ClickAndAwait(QAbstractButton* button);

class DialogTest : public ::testing::Test {
 protected:
  // The address that Connect falls back to in tests. No test serves a probe there: tests run side
  // by side in one network namespace, and a Connect that expects no probe must never find one.
  static constexpr char kTestFallback[] = "127.0.0.2";

  DialogTest();
  ~DialogTest() override;

  // Creates the dialog with these settings in its fields and opens it (not modally); Connect
  // falls back to fallbackAddress.
  CSetupDlg& Open(const SetupSettings& settings, const std::string& fallbackAddress = kTestFallback);
  // Settings for a probe on the network at this address.
  static SetupSettings Network(const std::string& address);

  // Writes a firmware file of this version beside the (pretended) executable, or in the per-user
  // folder; its image is the one mkfw makes from seed.
  void WriteFirmware(uint16_t version, uint32_t imageBytes = 64 * 1024) const;
  enum class Folder { kTool, kPerUser };
  void WriteFirmware(Folder folder, uint16_t version, uint32_t seed) const;

  QPushButton* Button(const char* name) const;
  // Clicks the named button of the dialog and awaits the command it started.
  void Click(const char* name) const { ClickAndAwait(Button(name)); }
  QLabel* Label(const char* name) const;
  QLineEdit* Edit(const char* name) const;
  QComboBox* Combo(const char* name) const;
  QString Status() const { return Label("statusText")->text(); }

  // Enabled state of Connect, Current, Erase, Transmit, Update, as a string of 1s and 0s.
  std::string Buttons() const;

  TemporarySettings settings_;
  TempDir exeDir_;
  TempDir userDir_;  // the per-user firmware folder
  RecordingMessageBoxes boxes_;
  // What the dialog works through: a link of the test's own (fakes put themselves behind its
  // media), with firmware files looked for in exeDir_ and then in userDir_.
  testing::LinkUnderTest probe_;
  ProbeContext context_{probe_.link_, probe_.loader_, probe_.reader_, {exeDir_.path(), userDir_.path()}};
  // A machine without serial devices, so that the Port list reads the same on every machine.
  DeviceRoots portRoots_{"/nonexistent/sys", "/nonexistent/dev"};
  std::unique_ptr<CSetupDlg> dialog_;
  std::unique_ptr<PaintedTexts> painted_;
};

}  // namespace tarnlink::testing
