#include "win32/setup_window.h"

#include <commctrl.h>

#include <string>
#include <utility>

#include "platform/win32_text.h"
#include "win32/about_box.h"
#include "win32/dialog_init.h"
#include "win32/resource.h"

namespace tarnlink::win32dlg {
namespace {

using dialog::Control;

int ControlId(Control control) {
  switch (control) {
    case Control::kPortList:
      return IDC_PORT;
    case Control::kSpeedList:
      return IDC_SPEED;
    case Control::kTarnIp:
      return IDC_TARN_IP;
    case Control::kSubnet:
      return IDC_SUBNET;
    case Control::kGateway:
      return IDC_GATEWAY;
    case Control::kSerialNumber:
      return IDC_SERIAL_NUMBER;
    case Control::kMacAddress:
      return IDC_MAC_ADDRESS;
    case Control::kLoadedVersion:
      return IDC_LOADED_VERSION;
    case Control::kNewestVersion:
      return IDC_NEWEST_VERSION;
    case Control::kLoaderVersion:
      return IDC_LOADER_VERSION;
    case Control::kHostIp:
      return IDC_HOST_IP;
    case Control::kConfigFile:
      return IDC_CONFIG_FILE;
    case Control::kStatus:
      return IDC_STATUS;
    case Control::kConnect:
      return IDC_CONNECT;
    case Control::kCurrent:
      return IDC_CURRENT;
    case Control::kErase:
      return IDC_ERASE;
    case Control::kUpdate:
      return IDC_UPDATE;
    case Control::kTransmit:
      return IDC_TRANSMIT;
    case Control::kOk:
      return IDOK;
    case Control::kCancel:
      return IDCANCEL;
  }
  return 0;
}

UINT IconStyle(dialog::BoxIcon icon) {
  switch (icon) {
    case dialog::BoxIcon::kWarning:
      return MB_ICONWARNING;
    case dialog::BoxIcon::kQuestion:
      return MB_ICONQUESTION;
    case dialog::BoxIcon::kNone:
      break;
  }
  return 0;
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring LoadText(HINSTANCE instance, UINT id) {
  const wchar_t* text = nullptr;
  // A length of 0 asks for a pointer into the resource itself, which holds no terminating NUL.
  const int length = LoadStringW(instance, id, reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 ? std::wstring(text, length) : std::wstring();
}

HICON LoadIconSized(HINSTANCE instance, int widthMetric, int heightMetric) {
  // Shared: the system keeps the icon for the process and frees it at the end.
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                       LR_SHARED));
}

}  // namespace

void CentreOnScreen(HWND window) {
  RECT self{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowRect(window, &self) ||
      !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
    return;
  const RECT& area = monitor.rcWork;
  const int width = self.right - self.left;
  const int height = self.bottom - self.top;
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SetupWindow::SetupWindow(HINSTANCE instance) : instance_(instance) {}

void SetupWindow::Attach(dialog::SetupDialog& behaviour, WindowCommandRunner& runner) {
  behaviour_ = &behaviour;
  runner_ = &runner;
}

INT_PTR SetupWindow::RunModal() {
  // The progress bar's class; the manifest's common controls 6 give every control the system's look.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
  return DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_SETUP), nullptr, Procedure,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK SetupWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    reinterpret_cast<SetupWindow*>(lParam)->window_ = window;
  }
  auto* self = reinterpret_cast<SetupWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;  // the few messages before WM_INITDIALOG
  const INT_PTR handled = self->Handle(message, wParam, lParam);
  if (message == WM_NCDESTROY) self->window_ = nullptr;
  return handled;
}

template <typename Event>
void SetupWindow::Guarded(Event&& event) {
  try {
    std::forward<Event>(event)();
  } catch (...) {
    if (!failure_) failure_ = std::current_exception();
    if (window_) EndDialog(window_, IDABORT);
  }
}

INT_PTR SetupWindow::Handle(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG: {
      BOOL defaultFocus = TRUE;
      Guarded([&] { defaultFocus = OnInitDialog(); });
      return defaultFocus;
    }
    case WM_COMMAND:
      Guarded([&] { OnCommand(LOWORD(wParam), HIWORD(wParam)); });
      return TRUE;
    case WindowCommandRunner::kWakeMessage:
      if (runner_) Guarded([this] { runner_->Drain(); });
      return TRUE;
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam) ? TRUE : FALSE;
    case WM_SETCURSOR:
      if (!busy_) return FALSE;
      SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(icon_);
    case WM_DESTROY:
      // Whatever the work still posts stays in the runner's queue; nothing wakes a window that
      // has gone.
      if (runner_) runner_->Attach(nullptr);
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL SetupWindow::OnInitDialog() {
  // The Port and Speed lists, from the template's initialisation data.
  ApplyDialogInit(window_, instance_, IDD_SETUP);
  if (runner_) runner_->Attach(window_);
  focusSet_ = false;
  if (behaviour_) behaviour_->OnInitDialog();

  // About, at the end of the system menu behind a separator; without its text, no entry.
  if (HMENU menu = GetSystemMenu(window_, FALSE)) {
    const std::wstring about = LoadText(instance_, IDS_ABOUTBOX);
    if (!about.empty()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }

  icon_ = LoadIconSized(instance_, SM_CXICON, SM_CYICON);
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(LoadIconSized(instance_, SM_CXSMICON, SM_CYSMICON)));

  CentreOnScreen(window_);
  // The dialog manager puts the focus on the first tab stop unless the behaviour chose one.
  return focusSet_ ? FALSE : TRUE;
}

void SetupWindow::OnCommand(int controlId, int notification) {
  if (!behaviour_) return;
  // Enter (OK is the default button) gives IDOK; Escape and the close box give IDCANCEL, also
  // while Cancel is disabled: the behaviour decides what they do while a command runs.
  if (controlId == IDOK) {
    behaviour_->OnOK();
    return;
  }
  if (controlId == IDCANCEL) {
    behaviour_->OnCancel();
    // Clicking Cancel put the focus on it: Enter must not ask to stop again.
    if (behaviour_->CommandRunning()) ParkFocus();
    return;
  }
  // Only the operator's own choice in the Port list (a selection set by the dialog sends none).
  if (controlId == IDC_PORT) {
    if (notification == CBN_SELCHANGE && !behaviour_->CommandRunning()) behaviour_->OnPortChange();
    return;
  }
  if (notification != BN_CLICKED || behaviour_->CommandRunning()) return;
  // A disabled button takes no clicks; a click sent to it as a message does nothing either.
  HWND button = GetDlgItem(window_, controlId);
  if (!button || !IsWindowEnabled(button)) return;
  switch (controlId) {
    case IDC_CONNECT:
      behaviour_->OnConnect();
      break;
    case IDC_CURRENT:
      behaviour_->OnCurrent();
      break;
    case IDC_ERASE:
      behaviour_->OnErase();
      break;
    case IDC_UPDATE:
      behaviour_->OnUpdate();
      break;
    case IDC_TRANSMIT:
      behaviour_->OnTransmit();
      break;
    default:
      break;
  }
}

bool SetupWindow::OnSysCommand(WPARAM command) {
  // The system uses the low four bits of a system command itself.
  if ((command & 0xFFF0) != IDM_ABOUTBOX) return false;
  RunAboutBox(instance_, window_);
  return true;
}

HWND SetupWindow::Item(Control control) const {
  return window_ ? GetDlgItem(window_, ControlId(control)) : nullptr;
}

std::string SetupWindow::Text(Control control) const { return win32::Narrow(TextOf(Item(control))); }

void SetupWindow::SetText(Control control, std::string_view text) {
  HWND item = Item(control);
  if (!item) return;
  SetWindowTextW(item, win32::Widen(text).c_str());
  UpdateWindow(item);
}

void SetupWindow::LimitTyping(Control edit, int maxChars) {
  SendMessageW(Item(edit), EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
}

int SetupWindow::Selection(Control list) const {
  HWND item = Item(list);
  return item ? static_cast<int>(SendMessageW(item, CB_GETCURSEL, 0, 0)) : -1;
}

void SetupWindow::Select(Control list, int index) {
  // An index outside the list leaves it without selection (CB_ERR); no notification is sent.
  SendMessageW(Item(list), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int SetupWindow::ItemCount(Control list) const {
  HWND item = Item(list);
  return item ? static_cast<int>(SendMessageW(item, CB_GETCOUNT, 0, 0)) : 0;
}

void SetupWindow::SetItemText(Control list, int index, std::string_view text) {
  HWND item = Item(list);
  if (!item || index < 0 || index >= ItemCount(list)) return;
  // A list item has no text of its own to set: it is replaced in its place, the selection kept.
  const auto selected = SendMessageW(item, CB_GETCURSEL, 0, 0);
  const std::wstring wide = win32::Widen(text);
  SendMessageW(item, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  SendMessageW(item, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.c_str()));
  if (selected == index) SendMessageW(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool SetupWindow::IsEnabled(Control control) const {
  HWND item = Item(control);
  return item && IsWindowEnabled(item);
}

void SetupWindow::Enable(Control control, bool enabled) {
  if (HWND item = Item(control)) EnableWindow(item, enabled);
}

void SetupWindow::Focus(Control control) {
  HWND item = Item(control);
  if (!item) return;
  // Through the dialog manager, so the default button follows the focus as it does for Tab.
  SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
  if (SendMessageW(item, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(item, EM_SETSEL, 0, -1);
  focusSet_ = true;
}

void SetupWindow::ShowMessage(std::string_view caption, std::string_view text, dialog::BoxIcon icon) {
  if (!window_) return;
  MessageBoxW(window_, win32::Widen(text).c_str(), win32::Widen(caption).c_str(), MB_OK | IconStyle(icon));
}

bool SetupWindow::AskYesNo(std::string_view caption, std::string_view text, dialog::BoxIcon icon,
                           dialog::DefaultAnswer defaultAnswer) {
  if (!window_) return true;
  const UINT defaultButton = defaultAnswer == dialog::DefaultAnswer::kNo ? MB_DEFBUTTON2 : MB_DEFBUTTON1;
  return MessageBoxW(window_, win32::Widen(text).c_str(), win32::Widen(caption).c_str(),
                     MB_YESNO | IconStyle(icon) | defaultButton) == IDYES;
}

void SetupWindow::SetBusy(bool busy) {
  busy_ = busy;
  if (!window_) return;
  // Shown at once; when the command ends, the next mouse move gives back the cursor of whatever
  // lies under it.
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void SetupWindow::ShowProgress(int value, int maximum, std::string_view /*label*/) {
  HWND bar = GetDlgItem(window_, IDC_PROGRESS);
  if (!bar) return;
  const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
  if (maximum <= 0) {
    SetWindowLongPtrW(bar, GWL_STYLE, style | PBS_MARQUEE);
    SendMessageW(bar, PBM_SETMARQUEE, TRUE, 0);
  } else {
    SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongPtrW(bar, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
    SendMessageW(bar, PBM_SETRANGE32, 0, maximum);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(value), 0);
  }
  ShowWindow(bar, SW_SHOWNA);
  UpdateWindow(bar);
}

void SetupWindow::HideProgress() {
  HWND bar = window_ ? GetDlgItem(window_, IDC_PROGRESS) : nullptr;
  if (!bar) return;
  ShowWindow(bar, SW_HIDE);
  SendMessageW(bar, PBM_SETPOS, 0, 0);
}

void SetupWindow::ParkFocus() {
  if (HWND status = window_ ? GetDlgItem(window_, IDC_STATUS) : nullptr)
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(status), TRUE);
}

// While a command runs, every button but Cancel is disabled. A disabled control loses the focus,
// and the dialog manager would hand it to Cancel, making Cancel the button Enter presses: Enter
// would then ask to stop the command. The focus waits on the status line instead (Escape is
// still Cancel there) and comes back when the command ends.
void SetupWindow::InputClosed(bool closed) {
  if (!window_) return;
  if (closed) {
    HWND focus = GetFocus();
    focusBefore_ = focus && IsChild(window_, focus) ? focus : nullptr;
    ParkFocus();
    return;
  }
  HWND back = focusBefore_;
  focusBefore_ = nullptr;
  if (!back || !IsWindow(back) || !IsWindowEnabled(back) || !IsWindowVisible(back))
    back = GetNextDlgTabItem(window_, nullptr, FALSE);
  if (back) SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(back), TRUE);
}

void SetupWindow::Close(bool accepted) {
  if (window_) EndDialog(window_, accepted ? IDOK : IDCANCEL);
}

}  // namespace tarnlink::win32dlg
