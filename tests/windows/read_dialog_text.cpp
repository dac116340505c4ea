// read_dialog_text.exe: prints the text of one control in another program's dialog, read from
// outside as an operator would see it. scripts/test-windows-msi starts the installed tarnlink.exe
// and reads its Newest Version field with it.
//   read_dialog_text CAPTION CONTROL-ID [SECONDS [EXPECTED]]
// Waits up to SECONDS (20) for a shown dialog captioned CAPTION; with EXPECTED it also waits,
// within the same time, for the control to show that text. Prints the control's last text as
// UTF-8 and then closes the dialog (WM_CLOSE). Exit status: 0 the text was read (whatever it
// is), 2 no such dialog appeared, 3 the dialog has no such control, 1 a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/win32_text.h"

namespace {

// A dialog's class name: the system's own for every dialog box.
constexpr const wchar_t* kDialogClass = L"#32770";

// The control's text through WM_GETTEXT, which the system carries across processes; a dialog
// that does not answer within a second yields nothing this time.
bool ReadText(HWND control, std::wstring& text) {
  wchar_t buffer[512] = {};
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer),
                           SMTO_ABORTIFHUNG, 1000, &copied)) {
    return false;
  }
  text.assign(buffer, copied);
  return true;
}

int Usage() {
  std::fputs("Usage: read_dialog_text CAPTION CONTROL-ID [SECONDS [EXPECTED]]\n", stderr);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc > 5) {
    return Usage();
  }
  const wchar_t* caption = argv[1];
  wchar_t* end = nullptr;
  const long controlId = std::wcstol(argv[2], &end, 10);
  const long seconds = argc > 3 ? std::wcstol(argv[3], nullptr, 10) : 20;
  if (*end != L'\0' || controlId <= 0 || seconds <= 0) {
    return Usage();
  }
  const wchar_t* expected = argc > 4 ? argv[4] : nullptr;

  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  HWND shown = nullptr;
  std::wstring text;
  bool read = false;
  for (;;) {
    // Looked for again each time: the window found before may have ended since.
    HWND dialog = FindWindowW(kDialogClass, caption);
    if (dialog != nullptr && IsWindowVisible(dialog)) {
      HWND control = GetDlgItem(dialog, static_cast<int>(controlId));
      if (control == nullptr) {
        std::fprintf(stderr, "read_dialog_text: the dialog has no control %ld\n", controlId);
        return 3;
      }
      if (ReadText(control, text)) {
        read = true;
        shown = dialog;
      }
      if (read && (expected == nullptr || text == expected)) {
        break;
      }
    }
    if (GetTickCount64() >= deadline) {
      break;
    }
    Sleep(100);
  }
  if (!read) {
    std::fprintf(stderr, "read_dialog_text: no dialog \"%s\" was shown within %ld s\n",
                 tarnlink::win32::Narrow(caption).c_str(), seconds);
    return 2;
  }
  const std::string utf8 = tarnlink::win32::Narrow(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  PostMessageW(shown, WM_CLOSE, 0, 0);
  return 0;
}
