#pragma once
// The toolkit-free dialog with a view that records what it is asked to show and a runner that
// runs each command's work in place, against the simulated probe in the same thread. No toolkit
// is linked: these tests run in every Linux build and as Windows programs.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog/command_runner.h"
#include "dialog/setup_dialog.h"
#include "dialog/setup_view.h"
#include "settings/setup_settings.h"
#include "testkit/in_process_probe.h"
#include "testkit/link_under_test.h"
#include "testkit/temp_dir.h"

namespace tarnlink::testing {

using dialog::BoxIcon;
using dialog::Control;
using dialog::DefaultAnswer;

// The window as the dialog drives it: template 102's controls with their lists filled, every
// state readable, every box, status text and bar position recorded in order.
class RecordingView final : public dialog::SetupView {
 public:
  RecordingView();

  struct Box {
    bool question = false;
    std::string caption;
    std::string text;
    BoxIcon icon = BoxIcon::kNone;
    DefaultAnswer defaultAnswer = DefaultAnswer::kYes;
    bool busy = false;   // the busy cursor showed over it
    std::string status;  // the status line's text while it showed
  };
  struct Bar {
    int value = 0;
    int maximum = 0;
    std::string label;
    std::string status;  // the status line's text when the bar moved
  };

  std::vector<Box> boxes;
  std::deque<bool> answers;  // for the questions, in order; an unexpected question fails the test
  std::function<void()> whileAsking;
  std::vector<std::string> statusTexts;
  std::function<void(const std::string&)> onStatus;  // after each status text
  std::vector<Bar> bars;
  // The status line and the bar together, as each status text came up while the bar showed.
  std::vector<Bar> seen;
  bool busy = false;
  bool barShown = false;
  bool inputClosed = false;
  std::optional<bool> closedAccepted;  // set once the dialog ended
  Control focus = Control::kOk;
  std::map<Control, int> typingLimits;
  std::map<Control, std::vector<std::string>> items;

  // Enabled state of Connect, Current, Erase, Transmit, Update, as 1s and 0s.
  std::string Buttons() const;
  // As the operator types or picks.
  void Type(Control edit, const std::string& text) { texts_[edit] = text; }
  void Pick(Control list, int index) { selections_[list] = index; }

  // dialog::SetupView
  std::string Text(Control control) const override;
  void SetText(Control control, std::string_view text) override;
  void LimitTyping(Control edit, int maxChars) override { typingLimits[edit] = maxChars; }
  int Selection(Control list) const override;
  void Select(Control list, int index) override;
  int ItemCount(Control list) const override;
  void SetItemText(Control list, int index, std::string_view text) override;
  bool IsEnabled(Control control) const override;
  void Enable(Control control, bool enabled) override { enabled_[control] = enabled; }
  void Focus(Control control) override { focus = control; }
  void ShowMessage(std::string_view caption, std::string_view text, BoxIcon icon) override;
  bool AskYesNo(std::string_view caption, std::string_view text, BoxIcon icon, DefaultAnswer answer) override;
  void SetBusy(bool on) override { busy = on; }
  void ShowProgress(int value, int maximum, std::string_view label) override;
  void HideProgress() override { barShown = false; }
  void InputClosed(bool closed) override { inputClosed = closed; }
  void Close(bool accepted) override { closedAccepted = accepted; }

 private:
  Box Record(std::string_view caption, std::string_view text, BoxIcon icon);

  std::map<Control, std::string> texts_;
  std::map<Control, int> selections_;
  std::map<Control, bool> enabled_;
  Bar bar_;
};

// Runs each command's work where it is started and delivers its posts at once, as if the window's
// thread did the work. With hold set, the work waits until Finish, so that a test can act while a
// command is running.
class InPlaceRunner final : public dialog::CommandRunner {
 public:
  void Run(std::function<void()> work, std::function<void()> done,
           std::function<void(std::exception_ptr)> failed) override;
  void Post(std::function<void()> task) override { task(); }

  bool hold = false;
  bool Holding() const { return static_cast<bool>(work_); }
  // Runs the held work and delivers its end.
  void Finish();

 private:
  std::function<void()> work_, done_;
  std::function<void(std::exception_ptr)> failed_;
};

class DialogCoreTest : public ::testing::Test {
 protected:
  // The address Connect falls back to in tests: loopback, never the product's.
  static constexpr char kTestFallback[] = "127.0.0.2";
  static constexpr char kProbeAddress[] = "127.0.0.9";

  DialogCoreTest();

  // Settings for a probe on the network at this address.
  static SetupSettings Network(const std::string& address = kProbeAddress);
  // Creates the dialog with these settings in its fields (Network() when none) and opens it.
  dialog::SetupDialog& Open(const SetupSettings& settings);
  dialog::SetupDialog& Open() { return Open(Network()); }
  // Opens with these settings and connects to the probe.
  dialog::SetupDialog& Connected(const SetupSettings& settings);
  dialog::SetupDialog& Connected() { return Connected(Network()); }

  // A firmware file of this version beside the (pretended) tool.
  void WriteFirmware(uint16_t version, uint32_t imageBytes = 64 * 1024) const;

  TempDir exeDir_;
  TempDir userDir_;
  LinkUnderTest link_;
  InProcessProbe probe_{link_.media_};
  ProbeContext context_{link_.link_, link_.loader_, link_.reader_, {exeDir_.path(), userDir_.path()}};
  RecordingView view_;
  InPlaceRunner runner_;
  std::unique_ptr<dialog::SetupDialog> dialog_;
};

}  // namespace tarnlink::testing
