/*
 * Stands in for the window and the worker thread so that a SetupDialog can be driven and checked
 * in one thread. RecordingView keeps texts, selections and enabled states in maps, and appends
 * every status text, box and progress position to its public logs as it happens. InPlaceRunner
 * runs a command's work at once, unless told to hold it, and hands any exception to the failure
 * callback. DialogCoreTest builds the dialog over both and the simulated probe. Open must come
 * first; Connected opens, connects and then clears the logs, so a test sees only what its own
 * steps caused.
 */
#include "tests/dialog/dialog_fixture.h"

#include <cstdio>
#include <utility>

#include "testkit/firmware_file.h"

namespace tarnlink::testing {

// Matches the template's starting state: the four identity labels read "unknown", the port list
// holds NETWORK plus COM1 to COM19 (20 items, so NETWORK is index 0), and the speed list holds
// five rates.
RecordingView::RecordingView() {
  // What template 102 holds before the dialog opens.
  for (const Control label :
       {Control::kSerialNumber, Control::kMacAddress, Control::kLoadedVersion, Control::kNewestVersion})
    texts_[label] = "unknown";
  texts_[Control::kStatus] = "Loading firmware, please wait";
  std::vector<std::string>& ports = items[Control::kPortList];
  ports.push_back("NETWORK");
  for (int n = 1; n <= 19; ++n) ports.push_back("COM" + std::to_string(n));
  items[Control::kSpeedList] = {"9600", "19200", "38400", "57600", "115200"};
}

// A button never passed to Enable counts as on, so a fresh view reads "11111".
std::string RecordingView::Buttons() const {
  std::string states;
  for (const Control button :
       {Control::kConnect, Control::kCurrent, Control::kErase, Control::kTransmit, Control::kUpdate})
    states += IsEnabled(button) ? '1' : '0';
  return states;
}

// A control that was never written reads as the empty string, not as an error.
std::string RecordingView::Text(Control control) const {
  const auto found = texts_.find(control);
  return found == texts_.end() ? std::string() : found->second;
}

// Only the status line is logged. While a bar shows, the bar is copied into seen with the new
// status text. onStatus runs last, so a hook that calls back into the dialog finds this text
// already recorded.
void RecordingView::SetText(Control control, std::string_view text) {
  texts_[control] = std::string(text);
  if (control != Control::kStatus) return;
  statusTexts.emplace_back(text);
  bar_.status = statusTexts.back();
  if (barShown) seen.push_back(bar_);
  if (onStatus) onStatus(statusTexts.back());
}

// A list with no selection yet answers -1.
int RecordingView::Selection(Control list) const {
  const auto found = selections_.find(list);
  return found == selections_.end() ? -1 : found->second;
}

// An index outside the list clears the selection, e.g. port index 20 against 20 items gives -1;
// Pick skips this check.
void RecordingView::Select(Control list, int index) {
  selections_[list] = index >= 0 && index < ItemCount(list) ? index : -1;
}

int RecordingView::ItemCount(Control list) const {
  const auto found = items.find(list);
  return found == items.end() ? 0 : static_cast<int>(found->second.size());
}

void RecordingView::SetItemText(Control list, int index, std::string_view text) {
  // at() throws on an unknown list or an index out of range instead of growing the list.
  items.at(list).at(static_cast<size_t>(index)) = std::string(text);
}

// A missing entry means enabled, matching Buttons.
bool RecordingView::IsEnabled(Control control) const {
  const auto found = enabled_.find(control);
  return found == enabled_.end() || found->second;
}

// Takes the busy flag and the status text at the moment the box shows, so a test can tell whether
// a box came before or after a status change.
RecordingView::Box RecordingView::Record(std::string_view caption, std::string_view text, BoxIcon icon) {
  Box box;
  box.caption = std::string(caption);
  box.text = std::string(text);
  box.icon = icon;
  box.busy = busy;
  box.status = Text(Control::kStatus);
  return box;
}

void RecordingView::ShowMessage(std::string_view caption, std::string_view text, BoxIcon icon) {
  boxes.push_back(Record(caption, text, icon));
}

// The question is logged before whileAsking runs, so the hook sees it open. The answer comes from
// the front of the queue; an empty queue fails the test and answers no.
bool RecordingView::AskYesNo(std::string_view caption, std::string_view text, BoxIcon icon,
                             DefaultAnswer answer) {
  Box box = Record(caption, text, icon);
  box.question = true;
  box.defaultAnswer = answer;
  boxes.push_back(box);
  if (whileAsking) whileAsking();
  if (answers.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
  const bool yes = answers.front();
  answers.pop_front();
  return yes;
}

// bar_ is kept so that later status texts can be paired with the bar's last position in SetText.
void RecordingView::ShowProgress(int value, int maximum, std::string_view label) {
  barShown = true;
  bar_ = {value, maximum, std::string(label), Text(Control::kStatus)};
  bars.push_back(bar_);
}

// Stores the three callbacks; without hold the work runs here, before Run returns.
void InPlaceRunner::Run(std::function<void()> work, std::function<void()> done,
                        std::function<void(std::exception_ptr)> failed) {
  work_ = std::move(work);
  done_ = std::move(done);
  failed_ = std::move(failed);
  if (!hold) Finish();
}

// The members are emptied before anything runs, so Holding() is false inside the callbacks and a
// callback that starts a new command is not wiped out. ASSERT_TRUE returns early when nothing is
// held.
void InPlaceRunner::Finish() {
  auto work = std::exchange(work_, nullptr);
  auto done = std::exchange(done_, nullptr);
  auto failed = std::exchange(failed_, nullptr);
  ASSERT_TRUE(work) << "no command is held";
  // A non-null exception_ptr from RunCatching goes to failed; otherwise done runs.
  if (const std::exception_ptr failure = dialog::RunCatching(work))
    failed(failure);
  else
    done();
}

DialogCoreTest::DialogCoreTest() = default;

// Port index 0 is the NETWORK entry; speed index 0 is the first rate.
SetupSettings DialogCoreTest::Network(const std::string& address) {
  SetupSettings settings;
  settings.portIndex = 0;
  settings.speedIndex = 0;
  settings.tarnIp = address;
  return settings;
}

// Any earlier dialog is replaced. LoadSettings runs before OnInitDialog so the fields already hold
// the settings when the dialog first shows them. Connect's fallback is the loopback kTestFallback.
dialog::SetupDialog& DialogCoreTest::Open(const SetupSettings& settings) {
  // A machine without serial devices, so that the Port list reads the same everywhere.
  dialog_ = std::make_unique<dialog::SetupDialog>(
      view_, runner_, context_, DeviceRoots{"/nonexistent/sys", "/nonexistent/dev"}, kTestFallback);
  dialog_->LoadSettings(settings);
  dialog_->OnInitDialog();
  return *dialog_;
}

// Fails the test, but still returns the dialog, if the connect does not pass; the logs are then
// cleared so only later steps show in them.
dialog::SetupDialog& DialogCoreTest::Connected(const SetupSettings& settings) {
  dialog::SetupDialog& dlg = Open(settings);
  dlg.OnConnect();
  EXPECT_EQ(view_.Text(Control::kStatus), "Connecting to TARN Loader passed!");
  view_.statusTexts.clear();
  view_.bars.clear();
  view_.seen.clear();
  return dlg;
}

// exeDir_ is the folder the context hands the dialog as the tool's, so the file counts as beside
// the tool.
void DialogCoreTest::WriteFirmware(uint16_t version, uint32_t imageBytes) const {
  mkfw::ImageOptions options;
  options.version = version;
  options.imageBytes = imageBytes;
  WriteFirmwareFile(exeDir_, options);
}

}  // namespace tarnlink::testing
