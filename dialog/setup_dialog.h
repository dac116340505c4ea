#pragma once
// The setup dialog's behaviour without a toolkit: the bound fields and their exchange with the
// controls, the opening steps, which buttons are enabled when, each command's sequence of status
// texts, message boxes, fields and busy cursor, the operator's stop, Port change, OK and Cancel.
// A toolkit's dialog routes its events here and draws what this asks of its SetupView; the
// commands' work runs through its CommandRunner.
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dialog/command_runner.h"
#include "dialog/setup_view.h"
#include "ops/operator_texts.h"
#include "ops/probe_ops.h"
#include "platform/serial_devices.h"
#include "settings/setup_settings.h"

namespace tarnlink::dialog {

// The status line as the operations see it on the worker thread: every text, percentage and
// Connect attempt is posted to the window's thread in the order it was written. The operator's
// wish to stop is kept here for the erase and programming loops to ask.
class DialogStatusLine final : public OperatorStatusLine {
 public:
  DialogStatusLine(SetupView& view, CommandRunner& runner) : view_(view), runner_(runner) {}

  // Called on the worker thread.
  void SetText(std::string_view text) override;
  void Stage(StatusStage stage) override;
  // One percentage, computed once, is both the text's number and the bar's.
  void Progress(ProgressPhase phase, uint64_t done, uint64_t total) override;
  bool StopRequested() override { return stopRequested_.load(); }
  void ReportAttempt(int number, int of);

  // Called on the window's thread: before a command starts, and when the operator stops it.
  void ClearStop() { stopRequested_ = false; }
  void RequestStop() { stopRequested_ = true; }

 private:
  static constexpr int kPercentBar = 100;
  struct BarPosition {
    int value = 0;
    int maximum = 0;  // 0: work without a count
  };

  SetupView& view_;
  CommandRunner& runner_;
  std::atomic<bool> stopRequested_{false};
  // Where the bar goes with the next text; worker thread only.
  std::optional<BarPosition> pendingBar_;
};

class SetupDialog {
 public:
  // probe: what the commands work through; portRoots: where the Port list looks for the
  // devices behind the COM names; fallbackAddress: the loader address Connect turns to after
  // six failed network attempts.
  SetupDialog(SetupView& view, CommandRunner& runner, ProbeContext& probe, DeviceRoots portRoots,
              std::string fallbackAddress);
  // The window is going away: a running command is asked to stop, without a question, so that
  // the toolkit's wait for its worker lasts until the next sector, block or try rather than to
  // the end of a whole erase or update. The toolkit calls it before its runner waits.
  void StopForClosing();
  SetupDialog(const SetupDialog&) = delete;
  SetupDialog& operator=(const SetupDialog&) = delete;

  // The seven settings into the fields, before the dialog opens; and out of them after OK.
  void LoadSettings(const SetupSettings& settings);
  SetupSettings Settings() const;

  // Data exchange: save (controls to fields; false when an address is too long) or load.
  bool UpdateData(bool save);

  // The events a toolkit routes here.
  void OnInitDialog();
  void OnConnect();
  void OnCurrent();
  void OnErase();
  void OnUpdate();
  void OnTransmit();
  void OnPortChange();
  // OK and Cancel (Enter, Escape, the close box): start the firmware, then end the dialog. While
  // a command runs, OK is dropped and Cancel asks the command to stop.
  void OnOK();
  void OnCancel();

  // A command is running: its work has started and its result has not been presented yet.
  bool CommandRunning() const { return m_command != Command::kNone; }
  // The exception that ended a command's work, which ended the dialog; null when none did.
  std::exception_ptr Failure() const { return m_failure; }
  // Called once a command's result has been presented (tests wait for it).
  std::function<void()> onCommandFinished;

  static constexpr int kAddressMaxChars = 15;

  // The bound fields (UTF-8 texts).
  int m_portIndex = -1;
  int m_speedIndex = -1;
  std::string m_tarnIp;
  std::string m_subnet;
  std::string m_gateway;
  std::string m_serialNumber;
  std::string m_macAddress;
  std::string m_loadedVersionText;
  std::string m_newestVersionText;
  std::string m_loaderVersionText;
  std::string m_hostIp;
  std::string m_configFile;
  uint16_t m_loaderVersion = 0;
  uint16_t m_loadedVersion = 0;
  uint16_t m_newestVersion = 0;
  // Where the newest-version search found that version's file: Update programs this very file.
  std::filesystem::path m_newestFile;

 private:
  enum class Command { kNone, kConnect, kCurrent, kErase, kUpdate, kTransmit, kStartFirmware };

  bool SaveAddress(Control edit, std::string& field);
  void SetStatus(std::string_view text);
  void ShowMessage(std::string_view text);
  ProbeIdentity Known() const;
  void Learn(const ProbeIdentity& identity, bool identifyCalled);
  void PresentIdentity(const ProbeIdentity& identity, bool identifyCalled, bool versionsRead,
                       const std::string& loaderText, const std::string& loadedText);
  void EnableUpdateIfNewer();
  void StartFirmwareAndClose(std::function<void()> leave);
  void StartCommand(Command command, std::function<void()> work, std::function<void()> finish);
  void CommandDone(std::function<void()> finish);
  void CommandFailed(std::exception_ptr failure);
  void EndCommand(const std::function<void()>& present);
  void CloseInput(bool keepCancel);
  void RestoreInput();
  void OnStopRequest();

  SetupView& m_view;
  CommandRunner& m_runner;
  ProbeContext& m_probe;
  DeviceRoots m_portRoots;
  std::string m_fallbackAddress;
  DialogStatusLine m_statusLine;
  Command m_command = Command::kNone;
  std::vector<std::pair<Control, bool>> m_enabledBefore;  // while a command runs
  bool m_askingStop = false;
  std::function<void()> m_finishAfterQuestion;  // a command that ended while the stop was asked
  std::exception_ptr m_failure;
};

}  // namespace tarnlink::dialog
