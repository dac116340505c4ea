/*
 * Supports dialog tests. It creates the process's QApplication once and waits for a running
 * command's commandFinished signal. It records every message box and question together with the
 * cursor and status text showing at the time. It also logs each distinct status text the label
 * paints, alongside the progress bar's text. DialogTest builds the dialog on the test's link, the
 * box recorder and temporary folders; on teardown it drops the paint recorder and the dialog
 * before closing the link.
 */
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QSignalSpy>
#include <algorithm>
#include <cstdio>

#include "firmware/fw_files.h"
#include "firmware/program.h"
#include "link/channels.h"
#include "link/link.h"
#include "loader/flash_ops.h"
#include "ops/port_list.h"
#include "testkit/firmware_file.h"
#include "tools/mkfw.h"

// Fontconfig, which Qt loads the first time a widget lays out text, keeps its configuration for
// the life of the process and never frees it: not a leak of ours under LeakSanitizer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tarnlink::testing {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "tests_app";
  static char* argv[] = {name, nullptr};
  // This static is initialised once per process, and an existing QApplication is kept. argc and
  // argv are static because QApplication requires them to stay valid for its whole lifetime.
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
}

bool AwaitCommand(CSetupDlg& dialog) {
  // Returns at once when no command is running, since no commandFinished signal would follow.
  if (!dialog.CommandRunning()) return true;
  // The end of a command reaches the dialog as a queued event, so the spy is in place before it.
  QSignalSpy finished(&dialog, &CSetupDlg::commandFinished);
  constexpr int kCommandWaitMs = 120000;
  const bool ended = finished.wait(kCommandWaitMs);
  EXPECT_TRUE(ended) << "the command did not end";
  return ended;
}

void ClickAndAwait(QAbstractButton* button) {
  // The dialog is found through the button's top-level window. A button outside a CSetupDlg is
  // still clicked, but only a failed expectation results and nothing is awaited.
  auto* dialog = qobject_cast<CSetupDlg*>(button->window());
  EXPECT_NE(dialog, nullptr);
  button->click();
  if (dialog != nullptr) AwaitCommand(*dialog);
}

ShownBox RecordingMessageBoxes::Record(QWidget* owner, const QString& caption, const QString& text,
                                       QMessageBox::Icon icon) {
  ShownBox box;
  box.caption = caption;
  box.text = text;
  box.icon = icon;
  box.waitCursor = QApplication::overrideCursor() != nullptr;
  if (auto* status = owner ? owner->findChild<QLabel*>("statusText") : nullptr) box.status = status->text();
  return box;
}

void RecordingMessageBoxes::Show(QWidget* owner, const QString& caption, const QString& text,
                                 QMessageBox::Icon icon) {
  shown.push_back(Record(owner, caption, text, icon));
}

bool RecordingMessageBoxes::AskYesNo(QWidget* owner, const QString& caption, const QString& text,
                                     QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton) {
  ShownBox box = Record(owner, caption, text, icon);
  box.question = true;
  box.defaultButton = defaultButton;
  shown.push_back(box);
  // whileAsking runs before an answer is taken, so it sees the question still pending. With no
  // answer queued, the question fails the test and is answered No.
  if (whileAsking) whileAsking();
  if (answers.empty()) {
    ADD_FAILURE() << "unexpected question: " << text.toStdString();
    return false;
  }
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

PaintedTexts::PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }

bool PaintedTexts::Contains(const std::string& text) const {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool PaintedTexts::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label_ && event->type() == QEvent::Paint) {
    const std::string text = label_->text().toStdString();
    // Only a change of text is recorded, since a label may repaint with the same text. For
    // example, paints of A, A, B give texts {A, B}.
    if (texts.empty() || texts.back() != text) {
      texts.push_back(text);
      auto* bar = label_->window()->findChild<QProgressBar*>("progressBar");
      // barTexts grows in step with texts, so index i of both belongs to the same paint.
      barTexts.push_back(bar && bar->isVisible() ? bar->text().toStdString() : std::string());
    }
  }
  // Returning false lets the label still paint itself.
  return false;
}

DialogTest::DialogTest() { EnsureApplication(); }

DialogTest::~DialogTest() {
  // The paint recorder holds the dialog's label, so it goes before the dialog; the link closes
  // after both.
  painted_.reset();
  dialog_.reset();
  probe_.link_.Close();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

SetupSettings DialogTest::Network(const std::string& address) {
  SetupSettings settings;
  settings.tarnIp = address;
  return settings;
}

CSetupDlg& DialogTest::Open(const SetupSettings& settings, const std::string& fallbackAddress) {
  dialog_ =
      std::make_unique<CSetupDlg>(context_, portRoots_, boxes_, QString::fromStdString(fallbackAddress));
  dialog_->Core().LoadSettings(settings);
  painted_ = std::make_unique<PaintedTexts>(Label("statusText"));
  dialog_->show();
  QApplication::processEvents();
  // Paints from the first show are discarded, so a test sees only the texts that follow its own
  // actions.
  painted_->Clear();
  return *dialog_;
}

void DialogTest::WriteFirmware(uint16_t version, uint32_t imageBytes) const {
  mkfw::ImageOptions options;
  options.version = version;
  options.imageBytes = imageBytes;
  WriteFirmwareFile(exeDir_, options);
}

void DialogTest::WriteFirmware(Folder folder, uint16_t version, uint32_t seed) const {
  mkfw::ImageOptions options;
  options.version = version;
  options.seed = seed;
  WriteFirmwareFile(folder == Folder::kTool ? exeDir_ : userDir_, options);
}

QPushButton* DialogTest::Button(const char* name) const {
  auto* widget = dialog_->findChild<QPushButton*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

QLabel* DialogTest::Label(const char* name) const {
  auto* widget = dialog_->findChild<QLabel*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

QLineEdit* DialogTest::Edit(const char* name) const {
  auto* widget = dialog_->findChild<QLineEdit*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

QComboBox* DialogTest::Combo(const char* name) const {
  auto* widget = dialog_->findChild<QComboBox*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

std::string DialogTest::Buttons() const {
  std::string states;
  for (const char* name : {"connectButton", "currentButton", "eraseButton", "transmitButton", "updateButton"})
    states += Button(name)->isEnabled() ? '1' : '0';
  return states;
}

}  // namespace tarnlink::testing
