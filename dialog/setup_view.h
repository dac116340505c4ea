#pragma once
// What the setup dialog's behaviour needs of a window, whichever toolkit draws it: the texts,
// selections and enabled states of its controls, message boxes that return the operator's
// answer, the busy cursor, the progress bar under the status line, and ending the dialog. The Qt
// dialog and the Win32 dialog each implement it over their own controls; tests record it.
#include <string>
#include <string_view>

namespace tarnlink::dialog {

// The dialog's controls that its behaviour reads or changes, by role.
enum class Control {
  kPortList,
  kSpeedList,
  kTarnIp,
  kSubnet,
  kGateway,
  kSerialNumber,
  kMacAddress,
  kLoadedVersion,
  kNewestVersion,
  kLoaderVersion,
  kHostIp,
  kConfigFile,
  kStatus,
  kConnect,
  kCurrent,
  kErase,
  kUpdate,
  kTransmit,
  kOk,
  kCancel,
};

enum class BoxIcon { kNone, kWarning, kQuestion };
// The button that Enter presses in a question.
enum class DefaultAnswer { kYes, kNo };

class SetupView {
 public:
  virtual ~SetupView() = default;

  // The text of an edit or a static text, UTF-8. A static text set here is painted at once, so
  // that each status text shows even while the window's thread has more to do.
  virtual std::string Text(Control control) const = 0;
  virtual void SetText(Control control, std::string_view text) = 0;
  // Typing into this edit stops at this many characters (a longer text can still be set).
  virtual void LimitTyping(Control edit, int maxChars) = 0;

  // A list's selection, -1 for none; an index outside the list leaves it without selection.
  virtual int Selection(Control list) const = 0;
  virtual void Select(Control list, int index) = 0;
  virtual int ItemCount(Control list) const = 0;
  virtual void SetItemText(Control list, int index, std::string_view text) = 0;

  virtual bool IsEnabled(Control control) const = 0;
  virtual void Enable(Control control, bool enabled) = 0;
  // The keyboard focus to this control; an edit's text is selected.
  virtual void Focus(Control control) = 0;

  // A box with one OK button, owned by the dialog; returns once it has been dismissed.
  virtual void ShowMessage(std::string_view caption, std::string_view text, BoxIcon icon) = 0;
  // A question with Yes and No; true only for Yes.
  virtual bool AskYesNo(std::string_view caption, std::string_view text, BoxIcon icon,
                        DefaultAnswer defaultAnswer) = 0;

  // The busy cursor over the window.
  virtual void SetBusy(bool busy) = 0;
  // The bar under the status line: value of maximum, with label as its text (empty: the
  // percentage); a maximum of 0 shows work without a count.
  virtual void ShowProgress(int value, int maximum, std::string_view label) = 0;
  virtual void HideProgress() = 0;
  // A command's work starts (closed) or has ended (open): what the toolkit keeps beside the
  // enabled states (the focus, the default button) is kept and given back here.
  virtual void InputClosed(bool closed) = 0;

  // Ends the dialog: accepted for OK, not for Cancel.
  virtual void Close(bool accepted) = 0;
};

}  // namespace tarnlink::dialog
