// The native Win32 dialog, opened in-process from the same resources as tarnlink.exe and run
// modally as the program runs it: every control where template 102 puts it (turned back into
// dialog units with the dialog's own MapDialogRect), its ids, classes, styles and tab order, the
// lists, the system menu's About entry and the About box, centring, Enter, Escape and the close
// box, the icon, and the view operations a command uses. Needs a display (Xvfb under Wine).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "firmware/fw_files.h"
#include "ops/system_probe.h"
#include "resources/strings.h"
#include "tests/windows/window_texts.h"
#include "win32/dialog_init.h"
#include "win32/resource.h"
#include "win32/setup_app.h"
#include "win32/setup_window.h"

namespace tarnlink::win32dlg {
namespace {

constexpr DWORD kGroup = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr DWORD kRight = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_RIGHT;
constexpr DWORD kCentred = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefault = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD kList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kBar = WS_CHILD;  // hidden until a command reports how far it is

struct Control {
  int id;
  const wchar_t* className;
  DWORD style;
  int x, y, width, height;
  const wchar_t* text;  // nullptr: a text that the dialog replaces when it opens
};

constexpr int kNoId = 0xFFFF;

// Template 102 in template order; the last row is the progress bar under the status line.
const std::vector<Control> kSetupTemplate = {
    {kNoId, L"Button", kGroup, 5, 5, 205, 75, L"Connect TARNIX Loader"},
    {kNoId, L"Button", kGroup, 10, 15, 105, 60, L"Channel"},
    {kNoId, L"Static", kRight, 134, 20, 13, 8, L"SN:"},
    {IDC_SERIAL_NUMBER, L"Static", kCentred, 150, 20, 55, 8, nullptr},
    {IDC_CONNECT, L"Button", kButton, 130, 60, 75, 14, L"&Connect"},
    {kNoId, L"Button", kGroup, 5, 85, 205, 60, L"TARNIX Firmware"},
    {kNoId, L"Static", kLabel, 15, 100, 60, 8, L"Loaded Version:"},
    {kNoId, L"Static", kLabel, 15, 110, 60, 8, L"Newest Version:"},
    {kNoId, L"Static", kRight, 124, 48, 25, 8, L"Version:"},
    {IDC_LOADER_VERSION, L"Static", kCentred, 160, 48, 35, 8, nullptr},
    {IDC_LOADED_VERSION, L"Static", kLabel, 85, 100, 35, 8, nullptr},
    {IDC_NEWEST_VERSION, L"Static", kLabel, 85, 110, 35, 8, nullptr},
    {IDC_CURRENT, L"Button", kButton, 10, 125, 50, 14, L"Current"},
    {IDC_UPDATE, L"Button", kButton, 130, 125, 75, 14, L"Update"},
    {kNoId, L"Button", kGroup, 5, 150, 205, 130, L"Configuration"},
    {kNoId, L"Static", kLabel, 10, 167, 90, 10, L"TARN IP Address"},
    {IDC_TARN_IP, L"Edit", kEdit, 115, 165, 90, 13, nullptr},
    {kNoId, L"Static", kLabel, 10, 182, 90, 10, L"Subnet Mask"},
    {IDC_SUBNET, L"Edit", kEdit, 115, 180, 90, 13, nullptr},
    {kNoId, L"Static", kLabel, 10, 197, 90, 10, L"Default Gateway"},
    {IDC_GATEWAY, L"Edit", kEdit, 115, 195, 90, 13, nullptr},
    {kNoId, L"Static", kLabel, 10, 212, 90, 10, L"Config - Host IP Address"},
    {IDC_HOST_IP, L"Edit", kEdit, 115, 210, 90, 13, nullptr},
    {kNoId, L"Static", kLabel, 10, 230, 65, 10, L"Configuration file "},
    {IDC_CONFIG_FILE, L"Edit", kEdit, 10, 240, 195, 13, nullptr},
    {IDC_TRANSMIT, L"Button", kButton, 130, 260, 75, 14, L"&Transmit"},
    {IDOK, L"Button", kDefault, 70, 260, 50, 14, L"Ok"},
    {IDCANCEL, L"Button", kButton, 10, 260, 50, 14, L"Cancel"},
    {IDC_STATUS, L"Static", kCentred, 5, 285, 205, 8, nullptr},
    {kNoId, L"Static", kRight, 130, 34, 18, 8, L"MAC:"},
    {IDC_MAC_ADDRESS, L"Static", kCentred, 150, 34, 55, 8, nullptr},
    {IDC_PORT, L"ComboBox", kList, 50, 30, 55, 50, nullptr},
    {kNoId, L"Static", kLabel, 20, 32, 25, 8, L"Port"},
    {IDC_SPEED, L"ComboBox", kList, 50, 50, 55, 90, nullptr},
    {kNoId, L"Static", kLabel, 20, 52, 25, 8, L"Speed"},
    {IDC_ERASE, L"Button", kButton, 70, 125, 50, 14, L"Erase"},
    {IDC_PROGRESS, L"msctls_progress32", kBar, 5, 295, 205, 8, L""},
};
constexpr int kDialogWidth = 219;
constexpr int kDialogHeight = 311;  // 301 and the progress bar's 10

const wchar_t kCaption[] = L"TARNIX Update/Setup";
const wchar_t kAboutCaption[] = L"About Tarnlink Setup";

std::wstring Wide(const char* text) {
  std::wstring wide;
  for (const char* c = text; *c; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return wide;
}

// --- Steps run from inside the dialog's own message loops -------------------------------------

// Calls an action from the running message loop (the dialog's, or a message box's or the About
// box's inside it) as soon as a top-level window of this thread with the caption is there. A
// window that never comes fails the test and closes what is open, so nothing hangs.
struct Wait {
  std::wstring caption;
  std::function<void(HWND)> action;
  DWORD deadline;
};
std::map<UINT_PTR, Wait>& Waits() {
  static std::map<UINT_PTR, Wait> waits;
  return waits;
}

HWND FindOwnWindow(const std::wstring& caption) {
  struct Search {
    const std::wstring* caption;
    HWND found;
  } search{&caption, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        // A dialog box is shown only once its message loop runs; until then it is not there.
        if (ClassOf(window) == L"#32770" && IsWindowVisible(window) && TextOf(window) == *s->caption) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void CloseEverything() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM) -> BOOL {
        if (ClassOf(window) == L"#32770") PostMessageW(window, WM_CLOSE, 0, 0);
        return TRUE;
      },
      0);
}

void CALLBACK WaitTick(HWND, UINT, UINT_PTR id, DWORD) {
  auto found = Waits().find(id);
  if (found == Waits().end()) return;
  HWND window = FindOwnWindow(found->second.caption);
  if (!window && GetTickCount() < found->second.deadline) return;
  KillTimer(nullptr, id);
  Wait wait = std::move(found->second);
  Waits().erase(found);
  if (!window) {
    ADD_FAILURE() << "no window \"" << std::string(wait.caption.begin(), wait.caption.end()) << "\" opened";
    CloseEverything();
    return;
  }
  wait.action(window);
}

void WhenOpen(const std::wstring& caption, std::function<void(HWND)> action) {
  const UINT_PTR id = SetTimer(nullptr, 0, 10, WaitTick);
  ASSERT_NE(id, 0u);
  Waits()[id] = Wait{caption, std::move(action), GetTickCount() + 10000};
}

// Runs the dialog as tarnlink.exe does (its behaviour, runner and the system's probe parts, no
// probe behind them) and calls look once it is open; look ends it (a fatal failure inside look
// ends it too). Returns what RunModal returned.
INT_PTR RunSession(const std::function<void(SetupSession&, HWND)>& look) {
  SystemProbe probe(FwToolDirectory(), {});
  SetupSession session(GetModuleHandleW(nullptr), probe.Context(), DeviceRoots{}, "127.0.0.2");
  WhenOpen(kCaption, [&](HWND dialog) {
    EXPECT_EQ(dialog, session.Window().Window());
    look(session, dialog);
    if (::testing::Test::HasFatalFailure()) session.Window().Close(false);
  });
  return session.RunModal();
}

INT_PTR RunDialog(const std::function<void(SetupWindow&, HWND)>& look) {
  return RunSession([&look](SetupSession& session, HWND dialog) { look(session.Window(), dialog); });
}

// The buttons that wait for a connected probe: disabled when the dialog opens.
const std::set<int> kDisabledAtOpen = {IDC_CURRENT, IDC_UPDATE, IDC_TRANSMIT, IDC_ERASE};

void PostKey(HWND target, WPARAM key) { PostMessageW(target, WM_KEYDOWN, key, 0); }

bool RunningOnWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// --- Geometry in dialog units -----------------------------------------------------------------

struct Units {
  int x, y, width, height;
  bool operator==(const Units&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Units& u) {
  return out << u.x << ", " << u.y << ", " << u.width << ", " << u.height;
}

// Pixels back into dialog units through the dialog's own base units. Each unit is more than a
// pixel, so every pixel count comes from exactly one count of units.
struct DialogUnits {
  explicit DialogUnits(HWND dialog) {
    RECT base{0, 0, 4, 8};
    MapDialogRect(dialog, &base);
    baseX = base.right;
    baseY = base.bottom;
  }
  int X(int pixels) const { return MulDiv(pixels, 4, baseX); }
  int Y(int pixels) const { return MulDiv(pixels, 8, baseY); }
  Units Of(HWND dialog, RECT screen) const {
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&screen), 2);
    return {X(screen.left), Y(screen.top), X(screen.right - screen.left), Y(screen.bottom - screen.top)};
  }
  int baseX, baseY;
};

std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

// --- The template as the resource compiler stored it -------------------------------------------

struct Stored {
  DWORD style;
  int x, y, width, height, id;
  std::wstring className, text;
};
struct StoredDialog {
  DWORD style;
  int width, height, points;
  std::wstring caption, font;
  std::vector<Stored> controls;
};

// Reads a DLGTEMPLATE and its DLGITEMTEMPLATEs: a name is a NUL-terminated wide text, or 0xFFFF
// and a number (for a class, one of the system's atoms); each control starts on a 4-byte boundary.
StoredDialog ReadTemplate(int id) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id), RT_DIALOG);
  const auto* at = static_cast<const WORD*>(LockResource(LoadResource(self, found)));
  auto dword = [&at] {
    const DWORD value = at[0] | static_cast<DWORD>(at[1]) << 16;
    at += 2;
    return value;
  };
  auto number = [&at] { return static_cast<int>(static_cast<short>(*at++)); };
  auto name = [&at] {
    if (*at == 0xFFFF) {
      static const std::map<WORD, std::wstring> atoms = {{0x80, L"Button"},    {0x81, L"Edit"},
                                                         {0x82, L"Static"},    {0x83, L"ListBox"},
                                                         {0x84, L"ScrollBar"}, {0x85, L"ComboBox"}};
      const WORD atom = at[1];
      at += 2;
      return atoms.count(atom) ? atoms.at(atom) : L"#" + std::to_wstring(atom);
    }
    std::wstring text(reinterpret_cast<const wchar_t*>(at));
    at += text.size() + 1;
    return text;
  };
  StoredDialog dialog{};
  dialog.style = dword();
  dword();  // extended style
  const int count = *at++;
  number();  // x and y: placed when shown
  number();
  dialog.width = number();
  dialog.height = number();
  name();  // menu
  name();  // class
  dialog.caption = name();
  if (dialog.style & DS_SETFONT) {
    dialog.points = number();
    dialog.font = name();
  }
  for (int i = 0; i < count; ++i) {
    at = reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(at) + 3) & ~uintptr_t{3});
    Stored control{};
    control.style = dword();
    dword();  // extended style
    control.x = number();
    control.y = number();
    control.width = number();
    control.height = number();
    control.id = *at++;
    control.className = name();
    control.text = name();
    const int extra = *at++;
    at += (extra + 1) / 2;
    dialog.controls.push_back(control);
  }
  return dialog;
}

TEST(Win32Dialog, TemplateHoldsEveryControlWithItsIdClassStylePositionAndText) {
  const StoredDialog stored = ReadTemplate(IDD_SETUP);
  EXPECT_EQ(stored.style,
            static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(stored.width, kDialogWidth);
  EXPECT_EQ(stored.height, kDialogHeight);
  EXPECT_EQ(stored.caption, kCaption);
  EXPECT_EQ(stored.points, 8);
  EXPECT_EQ(stored.font, L"MS Sans Serif");
  ASSERT_EQ(stored.controls.size(), kSetupTemplate.size());
  for (size_t i = 0; i < kSetupTemplate.size(); ++i) {
    const Control& want = kSetupTemplate[i];
    const Stored& got = stored.controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(want.id));
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(CompareStringOrdinal(got.className.c_str(), -1, want.className, -1, TRUE), CSTR_EQUAL);
    EXPECT_EQ(got.style, want.style) << std::hex << got.style << " " << want.style;
    EXPECT_EQ((Units{got.x, got.y, got.width, got.height}), (Units{want.x, want.y, want.width, want.height}));
    if (want.text) {
      EXPECT_EQ(got.text, want.text);
    }
  }
}

TEST(Win32Dialog, AboutTemplateHoldsTheIconAndThreeCentredLines) {
  const StoredDialog stored = ReadTemplate(IDD_ABOUTBOX);
  EXPECT_EQ(stored.style,
            static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(stored.width, 221);
  EXPECT_EQ(stored.height, 48);
  EXPECT_EQ(stored.caption, kAboutCaption);
  EXPECT_EQ(stored.points, 8);
  EXPECT_EQ(stored.font, L"MS Sans Serif");
  ASSERT_EQ(stored.controls.size(), 4u);
  const Stored& icon = stored.controls[0];
  EXPECT_EQ(icon.className, L"Static");
  EXPECT_EQ(icon.style & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));
  EXPECT_EQ(icon.x, 10);
  EXPECT_EQ(icon.y, 10);
  const int lineIds[] = {kNoId, IDC_PRODUCT, kNoId};
  const int lineTops[] = {10, 21, 35};
  for (int i = 0; i < 3; ++i) {
    const Stored& line = stored.controls[static_cast<size_t>(i) + 1];
    SCOPED_TRACE(i);
    EXPECT_EQ(line.id, lineIds[i]);
    EXPECT_EQ(line.className, L"Static");
    EXPECT_EQ(line.style & SS_TYPEMASK, static_cast<DWORD>(SS_CENTER));
    EXPECT_EQ(line.x, 40);
    EXPECT_EQ(line.y, lineTops[i]);
    EXPECT_EQ(line.width, 165);
  }
  EXPECT_EQ(stored.controls[1].text, L"TARNIX Setup Version 1.02");
  EXPECT_EQ(stored.controls[2].text, L"???");  // the box puts the product there when it opens
}

// --- The window as it opens ---------------------------------------------------------------------

TEST(Win32Dialog, EveryControlStandsWhereTheTemplatePutsItInTemplateOrder) {
  RunDialog([](SetupWindow&, HWND dialog) {
    const DialogUnits units(dialog);
    ASSERT_GT(units.baseX, 4);
    ASSERT_GT(units.baseY, 8);
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(units.X(client.right), kDialogWidth);
    EXPECT_EQ(units.Y(client.bottom), kDialogHeight);

    // Children in z-order are the template's controls in template order.
    const std::vector<HWND> children = Children(dialog);
    ASSERT_EQ(children.size(), kSetupTemplate.size());
    for (size_t i = 0; i < children.size(); ++i) {
      const Control& want = kSetupTemplate[i];
      HWND child = children[i];
      SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(want.id));
      EXPECT_EQ(GetDlgCtrlID(child), want.id);
      EXPECT_EQ(CompareStringOrdinal(ClassOf(child).c_str(), -1, want.className, -1, TRUE), CSTR_EQUAL);
      const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
      // The system changes a few bits of what the template says (the stored bits are checked on
      // their own): the dialog manager moves the default-button look to a push button that has
      // the focus, a combo box hands its scroll bar to the list it drops, and an edit draws its
      // border as a sunken client edge.
      const bool pushButton =
          std::wstring(want.className) == L"Button" && (want.style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON;
      const bool list = std::wstring(want.className) == L"ComboBox";
      const bool edit = std::wstring(want.className) == L"Edit";
      const DWORD mask = pushButton ? ~static_cast<DWORD>(BS_TYPEMASK)
                         : list     ? ~static_cast<DWORD>(WS_VSCROLL)
                         : edit     ? ~static_cast<DWORD>(WS_BORDER)
                                    : ~0u;
      // Only the buttons that need a connected probe start disabled.
      EXPECT_EQ((style & WS_DISABLED) != 0, kDisabledAtOpen.count(want.id) != 0);
      EXPECT_EQ(style & mask & ~WS_DISABLED, want.style & mask) << std::hex << style << " " << want.style;
      if (edit) {
        EXPECT_TRUE((style & WS_BORDER) || (GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE));
      }
      if (want.text) {
        EXPECT_EQ(TextOf(child), want.text);
      }

      RECT screen{};
      GetWindowRect(child, &screen);
      Units got = units.Of(dialog, screen);
      if (list) {
        // A drop-down list stands one line high; the template's height is that of the list
        // dropped open, from the top of its selection field. Wine measures that rectangle from
        // below the field, within borders of its own, so there only the stored height tells.
        RECT dropped{};
        SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        got.height = RunningOnWine() ? want.height : units.Y(dropped.bottom - dropped.top);
      }
      EXPECT_EQ(got, (Units{want.x, want.y, want.width, want.height}));
    }
    EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDOK);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_PROGRESS)));
    PostKey(dialog, VK_ESCAPE);
  });
}

TEST(Win32Dialog, OpensCentredAsAFixedPopUpWithCaptionSystemMenuAndTheFont) {
  RunDialog([](SetupWindow&, HWND dialog) {
    EXPECT_EQ(TextOf(dialog), kCaption);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
    constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CHILD | WS_THICKFRAME |
                             WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    EXPECT_EQ(style & kFrame, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME));
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);

    LOGFONTW font{};
    ASSERT_TRUE(
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font));
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
    ReleaseDC(nullptr, screen);

    // In the middle of the screen's work area, give or take the odd pixel of an odd difference.
    RECT window{};
    GetWindowRect(dialog, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT& work = monitor.rcWork;
    EXPECT_LE(std::abs((window.left - work.left) - (work.right - window.right)), 1);
    EXPECT_LE(std::abs((window.top - work.top) - (work.bottom - window.bottom)), 1);
    EXPECT_GT(window.left, work.left);
    EXPECT_GT(window.top, work.top);
    PostKey(dialog, VK_ESCAPE);
  });
}

TEST(Win32Dialog, TabOrderIsTemplateOrderStartingAtConnect) {
  RunDialog([](SetupWindow& window, HWND dialog) {
    // With a probe connected every button takes part.
    for (const dialog::Control button : {dialog::Control::kCurrent, dialog::Control::kUpdate,
                                         dialog::Control::kTransmit, dialog::Control::kErase})
      window.Enable(button, true);
    const std::vector<int> expected = {IDC_CONNECT, IDC_CURRENT, IDC_UPDATE,      IDC_TARN_IP,  IDC_SUBNET,
                                       IDC_GATEWAY, IDC_HOST_IP, IDC_CONFIG_FILE, IDC_TRANSMIT, IDOK,
                                       IDCANCEL,    IDC_PORT,    IDC_SPEED,       IDC_ERASE};
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_CONNECT);
    std::vector<int> order;
    HWND at = GetFocus();
    for (size_t i = 0; i <= expected.size() && at; ++i) {
      order.push_back(GetDlgCtrlID(at));
      at = GetNextDlgTabItem(dialog, at, FALSE);
      if (at == GetFocus()) break;
    }
    EXPECT_EQ(order, expected);
    // Shift+Tab goes the other way round.
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDC_CONNECT), TRUE)), IDC_ERASE);
    PostKey(dialog, VK_ESCAPE);
  });
}

std::vector<std::wstring> Entries(HWND list) {
  std::vector<std::wstring> entries;
  const auto count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring text(static_cast<size_t>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
    entries.push_back(text);
  }
  return entries;
}

TEST(Win32Dialog, PortAndSpeedListsHoldTheirEntriesInOrder) {
  RunDialog([](SetupWindow&, HWND dialog) {
    // Beside a COM name the system announces present, the device it opens.
    const std::vector<std::wstring> ports = Entries(GetDlgItem(dialog, IDC_PORT));
    ASSERT_EQ(ports.size(), 20u);
    EXPECT_EQ(ports[0], L"NETWORK");
    for (int n = 1; n <= 19; ++n) {
      const std::wstring name = L"COM" + std::to_wstring(n);
      const std::wstring& entry = ports[static_cast<size_t>(n)];
      EXPECT_TRUE(entry == name || entry == name + L"  \\\\.\\" + name) << n;
    }
    const std::vector<std::wstring> speeds = {L"9600", L"19200", L"38400", L"57600", L"115200"};
    EXPECT_EQ(Entries(GetDlgItem(dialog, IDC_SPEED)), speeds);
    PostKey(dialog, VK_ESCAPE);
  });
}

TEST(Win32Dialog, InitialisationDataCutShortGivesOnlyWholeEntries) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(IDD_SETUP), MAKEINTRESOURCEW(RT_DLGINIT_ID));
  ASSERT_NE(found, nullptr);
  const std::span data(static_cast<const std::byte*>(LockResource(LoadResource(self, found))),
                       SizeofResource(self, found));
  const std::vector<DialogInitEntry> whole = ParseDialogInit(data);
  ASSERT_EQ(whole.size(), 25u);
  for (size_t length = 0; length <= data.size(); ++length) {
    const std::vector<DialogInitEntry> part = ParseDialogInit(data.first(length));
    ASSERT_LE(part.size(), whole.size()) << length;
    for (size_t i = 0; i < part.size(); ++i) EXPECT_EQ(part[i].text, whole[i].text) << length;
  }
}

// --- The system menu and the About box ----------------------------------------------------------

TEST(Win32Dialog, SystemMenuEndsWithASeparatorAndAboutWhichOpensTheAboutBox) {
  RunDialog([](SetupWindow&, HWND dialog) {
    HMENU menu = GetSystemMenu(dialog, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    wchar_t text[64] = {};
    GetMenuStringW(menu, count - 1, text, 64, MF_BYPOSITION);
    EXPECT_EQ(text, Wide(kAboutMenuText));
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, count - 2, TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);

    WhenOpen(kAboutCaption, [dialog](HWND about) {
      EXPECT_EQ(GetWindow(about, GW_OWNER), dialog);
      EXPECT_EQ(TextOf(GetDlgItem(about, IDC_PRODUCT)), Wide(kProductName));
      // The icon beside the lines is the dialog's.
      bool hasIcon = false;
      for (HWND child : Children(about))
        hasIcon |= (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                   SendMessageW(child, STM_GETICON, 0, 0) != 0;
      EXPECT_TRUE(hasIcon);
      // Enter closes it (it has no buttons); the setup dialog is still there afterwards.
      PostKey(about, VK_RETURN);
      WhenOpen(kCaption, [dialog, about](HWND again) {
        EXPECT_FALSE(IsWindow(about));
        EXPECT_EQ(again, dialog);
        PostKey(dialog, VK_ESCAPE);
      });
    });
    // As the system menu sends it, with the low four bits the system's own.
    PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX | 0x2, 0);
  });
}

TEST(Win32Dialog, AboutBoxClosesWithEscapeAndItsCloseBox) {
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Escape");
    EXPECT_EQ(RunDialog([closeBox](SetupWindow&, HWND dialog) {
                WhenOpen(kAboutCaption, [dialog, closeBox](HWND about) {
                  if (closeBox)
                    PostMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0);
                  else
                    PostKey(about, VK_ESCAPE);
                  WhenOpen(kCaption, [about](HWND again) {
                    EXPECT_FALSE(IsWindow(about));
                    PostKey(again, VK_ESCAPE);
                  });
                });
                PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
              }),
              IDCANCEL);
  }
}

// --- Leaving ------------------------------------------------------------------------------------

// Where the focus is and what is pressed; the result RunModal gives.
struct Leaving {
  const char* what;
  int focus;
  int key;  // 0: the close box
  INT_PTR result;
};

TEST(Win32Dialog, EnterIsOkUnlessAnotherButtonHasTheFocusEscapeAndTheCloseBoxAreCancel) {
  const Leaving cases[] = {
      {"Enter in an address edit", IDC_TARN_IP, VK_RETURN, IDOK},
      {"Enter in the configuration file edit", IDC_CONFIG_FILE, VK_RETURN, IDOK},
      {"Enter on the Port list", IDC_PORT, VK_RETURN, IDOK},
      {"Enter on Ok", IDOK, VK_RETURN, IDOK},
      {"Enter on Cancel", IDCANCEL, VK_RETURN, IDCANCEL},
      {"Escape in an edit", IDC_SUBNET, VK_ESCAPE, IDCANCEL},
      {"Escape on Connect", IDC_CONNECT, VK_ESCAPE, IDCANCEL},
      {"the close box", IDC_CONNECT, 0, IDCANCEL},
  };
  for (const Leaving& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunDialog([&c](SetupWindow&, HWND dialog) {
                HWND focus = GetDlgItem(dialog, c.focus);
                SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
                ASSERT_EQ(GetFocus(), focus);
                if (c.key)
                  PostKey(focus, c.key);
                else
                  PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
              }),
              c.result);
  }
}

TEST(Win32Dialog, EnterOnAnotherPushButtonPressesThatButtonAndStays) {
  EXPECT_EQ(RunSession([](SetupSession& session, HWND dialog) {
              // Connect to a loopback address where nobody answers: it keeps trying until stopped.
              session.Window().Select(dialog::Control::kPortList, 0);
              session.Window().SetText(dialog::Control::kTarnIp, "127.0.0.254");
              HWND connect = GetDlgItem(dialog, IDC_CONNECT);
              SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(connect), TRUE);
              PostKey(connect, VK_RETURN);
              // Runs once the key has been handled: Connect runs, the dialog is still open.
              WhenOpen(kCaption, [&session](HWND dialog) {
                EXPECT_TRUE(session.Behaviour().CommandRunning());
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CONNECT)));
                // Escape stops the attempts; once stopped, Escape leaves.
                session.Behaviour().onCommandFinished = [dialog] { PostKey(dialog, VK_ESCAPE); };
                PostKey(dialog, VK_ESCAPE);
              });
            }),
            IDCANCEL);
}

// --- Icon, manifest and version -----------------------------------------------------------------

TEST(Win32Dialog, TheIconIsSetAndGivenAsTheDragIcon) {
  RunDialog([](SetupWindow&, HWND dialog) {
    const auto big = SendMessageW(dialog, WM_GETICON, ICON_BIG, 0);
    EXPECT_NE(big, 0);
    EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(SendMessageW(dialog, WM_QUERYDRAGICON, 0, 0), big);
    PostKey(dialog, VK_ESCAPE);
  });
}

TEST(Win32Dialog, IconResourceHoldsTheUsualSizesInFullColour) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(IDR_MAINFRAME), RT_GROUP_ICON);
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(self, found)));
  // The group's header (reserved, type, count) and 14 bytes per image: width, height (0 is 256),
  // colours, reserved, planes, bits per pixel, size, id.
  const int count = bytes[4] | bytes[5] << 8;
  std::set<int> sizes;
  for (int i = 0; i < count; ++i) {
    const BYTE* entry = bytes + 6 + 14 * i;
    const int width = entry[0] ? entry[0] : 256;
    EXPECT_EQ(width, entry[1] ? entry[1] : 256);
    EXPECT_EQ(entry[6] | entry[7] << 8, 32) << width;
    sizes.insert(width);
  }
  for (int size : {16, 32, 48, 256}) EXPECT_TRUE(sizes.count(size)) << size;
}

TEST(Win32Dialog, ManifestBringsCommonControlsSixAndDpiAwareness) {
  // What the program's manifest asks for, seen in a process that carries the same manifest.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ASSERT_TRUE(InitCommonControlsEx(&controls));
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  // The manifest's dependency sends comctl32.dll to the side-by-side assembly of common controls
  // 6. (Wine's copy of it reports major version 5 through DllGetVersion, Windows' 6, so the
  // assembly it was loaded from is what tells.)
  ACTCTX_SECTION_KEYED_DATA redirected{};
  redirected.cbSize = sizeof redirected;
  EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                       L"comctl32.dll", &redirected));
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(comctl, path, MAX_PATH), 0u);
  std::wstring loaded = path;
  CharLowerW(loaded.data());
  EXPECT_NE(loaded.find(L"\\winsxs\\"), std::wstring::npos) << std::string(loaded.begin(), loaded.end());
  EXPECT_NE(loaded.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::wstring::npos);
  EXPECT_TRUE(IsProcessDPIAware());
}

TEST(Win32Dialog, VersionResourceCarriesTheProjectVersion) {
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string project = TARNLINK_PROJECT_VERSION;  // "major.minor"
  const int major = std::stoi(project);
  const int minor = std::stoi(project.substr(project.find('.') + 1));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), major);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), minor);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  wchar_t* text = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\FileVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), Wide(TARNLINK_PROJECT_VERSION));
}

// --- The view a command uses ----------------------------------------------------------------------

TEST(Win32Dialog, TextsAndEnabledControlsChangeAtOnce) {
  RunDialog([](SetupWindow& window, HWND dialog) {
    window.SetText(dialog::Control::kStatus,
                   "Stand \xCE\xA9 \xC3\xBC");  // UTF-8 in, the control's wide text out
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_STATUS)), L"Stand \u03A9 \u00FC");
    window.SetText(dialog::Control::kTarnIp, "");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_TARN_IP)), L"");
    window.Enable(dialog::Control::kUpdate, false);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_UPDATE)));
    // A disabled button is left out of the tab order.
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDC_CURRENT), FALSE)), IDC_TARN_IP);
    window.Enable(dialog::Control::kUpdate, true);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_UPDATE)));
    PostKey(dialog, VK_ESCAPE);
  });
}

std::wstring MessageText(HWND box) {
  std::wstring text;
  for (HWND child : Children(box))
    if (ClassOf(child) == L"Static" && !(GetWindowLongPtrW(child, GWL_STYLE) & SS_ICON))
      text += TextOf(child);
  return text;
}

TEST(Win32Dialog, MessageBoxesAreOwnedByTheDialogAndCaptionedTarnlink) {
  struct Case {
    const char* caption;
    dialog::BoxIcon icon;
    bool question;
    int press;
  };
  const Case cases[] = {
      {kAppTitle, dialog::BoxIcon::kNone, false, IDOK},
      {"Error", dialog::BoxIcon::kWarning, false, IDOK},
      {kAppTitle, dialog::BoxIcon::kWarning, true, IDNO},
      {kAppTitle, dialog::BoxIcon::kQuestion, true, IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + " " + std::to_string(c.press));
    RunDialog([&c](SetupWindow& window, HWND dialog) {
      WhenOpen(Wide(c.caption), [&c, dialog](HWND box) {
        EXPECT_EQ(GetWindow(box, GW_OWNER), dialog);
        EXPECT_EQ(MessageText(box), L"Text \u03A9");
        PostMessageW(box, WM_COMMAND, c.press, 0);
      });
      if (c.question) {
        EXPECT_EQ(window.AskYesNo(c.caption, "Text \xCE\xA9", c.icon, dialog::DefaultAnswer::kYes),
                  c.press == IDYES);
      } else {
        window.ShowMessage(c.caption, "Text \xCE\xA9", c.icon);
      }
      PostKey(dialog, VK_ESCAPE);
    });
  }
  // The application's title in the resources is the one the Qt dialog uses too.
  wchar_t title[32] = {};
  LoadStringW(GetModuleHandleW(nullptr), IDS_APP_TITLE, title, 32);
  EXPECT_EQ(title, Wide(kAppTitle));
}

TEST(Win32Dialog, BusyCursorShowsOverTheDialogWhileACommandRuns) {
  RunDialog([](SetupWindow& window, HWND dialog) {
    const LPARAM overClient = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    HWND edit = GetDlgItem(dialog, IDC_TARN_IP);
    window.SetBusy(true);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    // Over an edit too, which would otherwise show its text cursor.
    SetCursor(nullptr);
    EXPECT_TRUE(SendMessageW(edit, WM_SETCURSOR, reinterpret_cast<WPARAM>(edit), overClient));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    window.SetBusy(false);
    SendMessageW(edit, WM_SETCURSOR, reinterpret_cast<WPARAM>(edit), overClient);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
    PostKey(dialog, VK_ESCAPE);
  });
}

TEST(Win32Dialog, ProgressBarShowsHowFarAndHidesAgain) {
  RunDialog([](SetupWindow& window, HWND dialog) {
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
    window.ShowProgress(3, 10, "attempt 3 of 10");
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 3);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 10);
    EXPECT_FALSE(GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE);
    window.ShowProgress(0, 0, {});  // work without a count
    EXPECT_TRUE(GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE);
    window.ShowProgress(7, 10, {});
    EXPECT_FALSE(GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 7);
    window.HideProgress();
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_TRUE(IsWindowVisible(dialog));
    window.Close(true);
  });
}

}  // namespace
}  // namespace tarnlink::win32dlg
