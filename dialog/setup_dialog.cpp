#include "dialog/setup_dialog.h"

#include <memory>
#include <utility>
#include <vector>

#include "firmware/fw_files.h"
#include "ops/port_list.h"
#include "ops/version_text.h"
#include "resources/strings.h"

namespace tarnlink::dialog {
namespace {

// The characters of a UTF-8 text, as the operator counts them in an edit.
size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// The loader's serial number is bytes, shown one character each (Latin-1); the dialog's fields
// hold what its controls show, and give the bytes back unchanged.
std::string ShownText(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::string LoaderBytes(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if ((lead & 0xE0) == 0xC0 && i + 1 < text.size()) {
      const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      ++i;
      bytes += code < 0x100 ? static_cast<char>(code) : '?';
    } else if (lead >= 0x80) {
      // A character beyond Latin-1: one '?' for its lead byte, nothing for the rest.
      if ((lead & 0xC0) == 0xC0) bytes += '?';
    } else {
      bytes += static_cast<char>(lead);
    }
  }
  return bytes;
}

// "attempt 3 of 10" in the bar while Connect tries.
std::string AttemptLabel(int number, int of) {
  return "attempt " + std::to_string(number) + " of " + std::to_string(of);
}

// The controls a running command closes to the operator.
constexpr Control kInputControls[] = {
    Control::kPortList, Control::kSpeedList,  Control::kTarnIp,  Control::kSubnet,  Control::kGateway,
    Control::kHostIp,   Control::kConfigFile, Control::kConnect, Control::kCurrent, Control::kErase,
    Control::kUpdate,   Control::kTransmit,   Control::kOk,      Control::kCancel};

constexpr Control kAddressEdits[] = {Control::kTarnIp, Control::kSubnet, Control::kGateway, Control::kHostIp};

}  // namespace

// A text that comes with a bar position is shown with it in one task, so that the window never
// paints the one without the other.
void DialogStatusLine::SetText(std::string_view text) {
  const std::optional<BarPosition> bar = std::exchange(pendingBar_, std::nullopt);
  runner_.Post([this, bar, text = std::string(text)] {
    if (bar) view_.ShowProgress(bar->value, bar->maximum, {});
    view_.SetText(Control::kStatus, text);
  });
}

void DialogStatusLine::Stage(StatusStage stage) {
  // The boot and loader sectors are checked after the last sector's erase; that check has no
  // count of its own. A stage that starts counting again starts the bar from nothing, so that it
  // never shows the last phase's end under the next phase's text.
  if (stage == StatusStage::kCheckingBootSectors)
    pendingBar_ = BarPosition{0, 0};
  else if (stage == StatusStage::kErasingFirmware || stage == StatusStage::kProgrammingFirmware)
    pendingBar_ = BarPosition{0, kPercentBar};
  OperatorStatusLine::Stage(stage);
}

// The one percentage of the count feeds the text and the bar alike. The text changes only when
// the number does (ShowPercentValue); the bar then needs no move either.
void DialogStatusLine::Progress(ProgressPhase phase, uint64_t done, uint64_t total) {
  const auto percent = static_cast<int>(ProgressPercent(done, total));
  pendingBar_ = BarPosition{percent, kPercentBar};
  ShowPercentValue(ProgressFormat(phase), static_cast<uint64_t>(percent));
  if (const std::optional<BarPosition> bar = std::exchange(pendingBar_, std::nullopt))
    runner_.Post([this, bar = *bar] { view_.ShowProgress(bar.value, bar.maximum, {}); });
}

void DialogStatusLine::ReportAttempt(int number, int of) {
  runner_.Post([this, number, of] { view_.ShowProgress(number, of, AttemptLabel(number, of)); });
}

SetupDialog::SetupDialog(SetupView& view, CommandRunner& runner, ProbeContext& probe, DeviceRoots portRoots,
                         std::string fallbackAddress)
    : m_view(view),
      m_runner(runner),
      m_probe(probe),
      m_portRoots(std::move(portRoots)),
      m_fallbackAddress(std::move(fallbackAddress)),
      m_statusLine(view, runner) {}

void SetupDialog::StopForClosing() {
  if (CommandRunning()) m_statusLine.RequestStop();
}

void SetupDialog::LoadSettings(const SetupSettings& settings) {
  m_speedIndex = settings.speedIndex;
  m_portIndex = settings.portIndex;
  m_tarnIp = settings.tarnIp;
  m_subnet = settings.subnet;
  m_gateway = settings.gateway;
  m_hostIp = settings.hostIp;
  m_configFile = settings.configFile;
}

SetupSettings SetupDialog::Settings() const {
  SetupSettings settings;
  settings.speedIndex = m_speedIndex;
  settings.portIndex = m_portIndex;
  settings.tarnIp = m_tarnIp;
  settings.subnet = m_subnet;
  settings.gateway = m_gateway;
  settings.hostIp = m_hostIp;
  settings.configFile = m_configFile;
  return settings;
}

bool SetupDialog::SaveAddress(Control edit, std::string& field) {
  field = m_view.Text(edit);
  if (CharCount(field) <= static_cast<size_t>(kAddressMaxChars)) return true;
  m_view.ShowMessage(kAppTitle,
                     "Please enter no more than " + std::to_string(kAddressMaxChars) + " characters.",
                     BoxIcon::kWarning);
  m_view.Focus(edit);
  return false;
}

// Both directions cover the bound fields in the template's order; a failed address check stops
// the save with the earlier fields taken and the later ones as they were.
bool SetupDialog::UpdateData(bool save) {
  if (save) {
    m_portIndex = m_view.Selection(Control::kPortList);
    m_speedIndex = m_view.Selection(Control::kSpeedList);
    if (!SaveAddress(Control::kTarnIp, m_tarnIp)) return false;
    if (!SaveAddress(Control::kSubnet, m_subnet)) return false;
    if (!SaveAddress(Control::kGateway, m_gateway)) return false;
    m_serialNumber = m_view.Text(Control::kSerialNumber);
    m_macAddress = m_view.Text(Control::kMacAddress);
    m_loadedVersionText = m_view.Text(Control::kLoadedVersion);
    m_newestVersionText = m_view.Text(Control::kNewestVersion);
    m_loaderVersionText = m_view.Text(Control::kLoaderVersion);
    if (!SaveAddress(Control::kHostIp, m_hostIp)) return false;
    m_configFile = m_view.Text(Control::kConfigFile);
    return true;
  }
  m_view.Select(Control::kPortList, m_portIndex);
  m_view.Select(Control::kSpeedList, m_speedIndex);
  m_view.SetText(Control::kTarnIp, m_tarnIp);
  m_view.SetText(Control::kSubnet, m_subnet);
  m_view.SetText(Control::kGateway, m_gateway);
  m_view.SetText(Control::kSerialNumber, m_serialNumber);
  m_view.SetText(Control::kMacAddress, m_macAddress);
  m_view.SetText(Control::kLoadedVersion, m_loadedVersionText);
  m_view.SetText(Control::kNewestVersion, m_newestVersionText);
  m_view.SetText(Control::kLoaderVersion, m_loaderVersionText);
  m_view.SetText(Control::kHostIp, m_hostIp);
  m_view.SetText(Control::kConfigFile, m_configFile);
  return true;
}

void SetupDialog::OnInitDialog() {
  UpdateData(false);
  for (const Control edit : kAddressEdits) m_view.LimitTyping(edit, kAddressMaxChars);
  SetStatus("");
  m_loadedVersion = 0;
  m_loaderVersion = 0;
  // The folders are searched here only, once per run.
  const FwNewestFile newest = FwFindNewestFile(m_probe.firmwareDirectories, kFirmwareId);
  m_newestVersion = newest.version;
  m_newestFile = newest.path;
  m_newestVersionText = VersionText(m_newestVersion);

  m_view.Enable(Control::kConnect, true);
  m_view.Enable(Control::kCurrent, false);
  m_view.Enable(Control::kTransmit, false);
  m_view.Enable(Control::kUpdate, false);
  m_view.Enable(Control::kErase, false);
  m_view.Enable(Control::kSpeedList, m_portIndex != 0);

  // Beside each COM name, the device it leads to now; the entries keep their places.
  const std::vector<std::string> portTexts = PortListTexts(m_portRoots);
  for (int i = 0; i < m_view.ItemCount(Control::kPortList) && i < static_cast<int>(portTexts.size()); ++i)
    m_view.SetItemText(Control::kPortList, i, portTexts[static_cast<size_t>(i)]);

  UpdateData(false);
  m_view.Focus(Control::kConnect);
}

void SetupDialog::OnPortChange() {
  UpdateData(true);
  m_view.Enable(Control::kSpeedList, m_portIndex != 0);
  UpdateData(false);
}

void SetupDialog::SetStatus(std::string_view text) { m_view.SetText(Control::kStatus, text); }

void SetupDialog::ShowMessage(std::string_view text) { m_view.ShowMessage(kAppTitle, text, BoxIcon::kNone); }

// What the dialog knows of the probe, handed to an operation: the loader leaves the serial
// number as it was when it gives no identity.
ProbeIdentity SetupDialog::Known() const {
  return {m_loaderVersion, m_loadedVersion, LoaderBytes(m_serialNumber)};
}

// An operation's view of the probe into the fields. The MAC text is rebuilt from the serial
// number only when the loader was asked for its identity: a Connect whose channel never opened
// leaves it as it was.
void SetupDialog::Learn(const ProbeIdentity& identity, bool identifyCalled) {
  m_loaderVersion = identity.loaderVersion;
  m_loadedVersion = identity.loadedVersion;
  m_serialNumber = ShownText(identity.serialNumber);
  if (identifyCalled) m_macAddress = ShownText(identity.MacAddress());
}

void SetupDialog::PresentIdentity(const ProbeIdentity& identity, bool identifyCalled, bool versionsRead,
                                  const std::string& loaderText, const std::string& loadedText) {
  Learn(identity, identifyCalled);
  if (versionsRead) {
    m_loaderVersionText = loaderText;
    m_loadedVersionText = loadedText;
  }
  UpdateData(false);
}

void SetupDialog::EnableUpdateIfNewer() {
  m_view.Enable(Control::kUpdate,
                NeedsProgramming({.fileVersion = m_newestVersion, .loadedVersion = m_loadedVersion}));
}

// While a command runs, nothing the operator clicks or types can reach the dialog's fields or
// start a second command; Cancel stays for the commands that can be stopped.
void SetupDialog::CloseInput(bool keepCancel) {
  m_enabledBefore.clear();
  m_view.InputClosed(true);
  for (const Control control : kInputControls) {
    if (keepCancel && control == Control::kCancel) continue;
    m_enabledBefore.emplace_back(control, m_view.IsEnabled(control));
    m_view.Enable(control, false);
  }
}

void SetupDialog::RestoreInput() {
  for (const auto& [control, enabled] : m_enabledBefore) m_view.Enable(control, enabled);
  m_enabledBefore.clear();
  m_view.InputClosed(false);
  m_view.HideProgress();
}

void SetupDialog::StartCommand(Command command, std::function<void()> work, std::function<void()> finish) {
  m_command = command;
  m_statusLine.ClearStop();
  m_view.SetBusy(true);
  CloseInput(command == Command::kConnect || command == Command::kErase || command == Command::kUpdate);
  // A runner may run the work and its end before it returns: nothing may follow here.
  m_runner.Run(
      std::move(work), [this, finish = std::move(finish)]() mutable { CommandDone(std::move(finish)); },
      [this](std::exception_ptr failure) { CommandFailed(std::move(failure)); });
}

// The work broke off with an exception: nothing of it can be presented, so the dialog ends and
// the application passes the exception on to its last resort.
void SetupDialog::CommandFailed(std::exception_ptr failure) {
  m_failure = std::move(failure);
  m_finishAfterQuestion = nullptr;
  EndCommand([this] { m_view.Close(false); });
}

void SetupDialog::CommandDone(std::function<void()> finish) {
  // The operator is still reading the stop question: the result waits until it is answered.
  if (m_askingStop) {
    m_finishAfterQuestion = std::move(finish);
    return;
  }
  EndCommand(finish);
}

void SetupDialog::EndCommand(const std::function<void()>& present) {
  RestoreInput();
  // The busy cursor ends here and nowhere else: before the result is presented, but after it for
  // Update, whose message box is still part of its work.
  const bool busyOverResult = m_command == Command::kUpdate;
  if (!busyOverResult) m_view.SetBusy(false);
  present();
  if (busyOverResult) m_view.SetBusy(false);
  m_command = Command::kNone;
  if (onCommandFinished) onCommandFinished();
}

// Connect stops at once, before the next try of its running attempt. Erase and Update leave the
// probe without firmware when stopped, so the operator is asked first, with No as the answer
// Enter gives; the stop then takes effect between two sectors or blocks. Current, Transmit and
// the start command are short and simply finish.
void SetupDialog::OnStopRequest() {
  if (m_command == Command::kConnect) {
    m_statusLine.RequestStop();
    return;
  }
  if ((m_command != Command::kErase && m_command != Command::kUpdate) || m_askingStop) return;
  m_askingStop = true;
  m_view.SetBusy(false);  // the question itself is not busy
  const bool stop = m_view.AskYesNo(kAppTitle, kStopQuestionText, BoxIcon::kQuestion, DefaultAnswer::kNo);
  m_askingStop = false;
  if (m_finishAfterQuestion) {
    CommandDone(std::exchange(m_finishAfterQuestion, nullptr));  // ended meanwhile: nothing to stop
    return;
  }
  m_view.SetBusy(true);
  if (stop) m_statusLine.RequestStop();
}

void SetupDialog::OnConnect() {
  if (CommandRunning()) return;
  if (!UpdateData(true)) return;
  ConnectRequest request;
  request.portIndex = m_portIndex;
  request.speedIndex = m_speedIndex;
  request.address = m_tarnIp;
  request.fallbackAddress = m_fallbackAddress;
  const ProbeIdentity known = Known();
  auto result = std::make_shared<ConnectResult>();
  StartCommand(
      Command::kConnect,
      [this, request, known, result] {
        // Told before each attempt, for the bar; the operator's stop reaches OpConnect through the
        // status line.
        const AttemptObserver observer = [this](const ConnectAttempt& attempt) {
          m_statusLine.ReportAttempt(attempt.number, attempt.of);
          return true;
        };
        *result = OpConnect(m_probe, m_statusLine, request, known, observer);
      },
      [this, result] {
        PresentIdentity(result->identity, result->identifyCalled, result->identified,
                        result->loaderVersionText, result->loadedVersionText);
        if (result->Passed()) {
          SetStatus(result->statusText);
          for (const Control button :
               {Control::kConnect, Control::kCurrent, Control::kErase, Control::kTransmit})
            m_view.Enable(button, true);
          EnableUpdateIfNewer();
          return;
        }
        // The operator asked for the stop: the channel is closed, nothing to tell in a box.
        if (result->stopped) {
          SetStatus(kConnectStoppedText);
          return;
        }
        ShowMessage(result->messageText);
        SetStatus(result->statusText);
      });
}

void SetupDialog::OnCurrent() {
  if (CommandRunning()) return;
  const ProbeIdentity known = Known();
  auto result = std::make_shared<IdentifyResult>();
  StartCommand(
      Command::kCurrent, [this, known, result] { *result = OpReadVersions(m_probe, m_statusLine, known); },
      [this, result] {
        PresentIdentity(result->identity, true, result->Passed(), result->loaderVersionText,
                        result->loadedVersionText);
        if (result->Passed()) {
          SetStatus(result->statusText);
          EnableUpdateIfNewer();
          return;
        }
        ShowMessage(result->messageText);
        SetStatus(result->statusText);
      });
}

// Both ways of leaving hand the probe over to its firmware, also when no channel is open (the
// request then fails without a word); then leave runs on the window's thread.
void SetupDialog::StartFirmwareAndClose(std::function<void()> leave) {
  StartCommand(
      Command::kStartFirmware, [this] { OpStartFirmware(m_probe, m_statusLine); },
      [leave = std::move(leave)] { leave(); });
}

void SetupDialog::OnOK() {
  if (CommandRunning()) return;  // Enter while a command runs is not kept for later
  StartFirmwareAndClose([this] {
    if (UpdateData(true)) m_view.Close(true);
  });
}

void SetupDialog::OnCancel() {
  if (CommandRunning()) {
    OnStopRequest();
    return;
  }
  StartFirmwareAndClose([this] { m_view.Close(false); });
}

void SetupDialog::OnErase() {
  if (CommandRunning()) return;
  if (!m_view.AskYesNo(kAppTitle, kEraseQuestionText, BoxIcon::kWarning, DefaultAnswer::kYes)) return;
  auto result = std::make_shared<EraseResult>();
  StartCommand(
      Command::kErase, [this, result] { *result = OpEraseFlash(m_probe, m_statusLine); },
      [this, result] {
        if (result->Passed()) {
          UpdateData(false);
          SetStatus(result->statusText);
          m_view.Enable(Control::kUpdate, true);
        } else {
          SetStatus(result->statusText);
        }
        // Whatever the outcome, the probe no longer holds a firmware the dialog can vouch for.
        m_loadedVersion = 0;
        m_loadedVersionText = VersionText(0);
        UpdateData(false);
      });
}

void SetupDialog::OnUpdate() {
  if (CommandRunning()) return;
  UpdateRequest request;
  request.version = m_newestVersion;
  request.file = m_newestFile;
  request.program = NeedsProgramming({.fileVersion = m_newestVersion, .loadedVersion = m_loadedVersion});
  const ProbeIdentity known = Known();
  auto result = std::make_shared<UpdateResult>();
  StartCommand(
      Command::kUpdate,
      [this, request, known, result] { *result = OpUpdate(m_probe, m_statusLine, request, known); },
      [this, result] {
        if (!result->messageText.empty()) ShowMessage(result->messageText);
        // A failed programming leaves the fields as they were; identifying again refreshes them.
        if (result->failedStage != UpdateStage::kProgram) Learn(result->identity, true);
        SetStatus(result->statusText);
        if (result->Passed()) EnableUpdateIfNewer();
        m_loadedVersion = result->identity.loadedVersion;
        m_loadedVersionText = result->loadedVersionText;
        UpdateData(false);
      });
}

void SetupDialog::OnTransmit() {
  if (CommandRunning()) return;
  if (!UpdateData(true)) return;
  const SetupValues values{m_tarnIp, m_subnet, m_gateway, m_hostIp, m_configFile};
  auto result = std::make_shared<WriteSetupResult>();
  StartCommand(
      Command::kTransmit, [this, values, result] { *result = OpWriteSetup(m_probe, m_statusLine, values); },
      [this, result] {
        SetStatus(result->statusText);
        if (result->Passed()) return;
        m_view.ShowMessage(kTransferFailedCaption, result->messageText, BoxIcon::kWarning);
      });
}

}  // namespace tarnlink::dialog
