// tarnlink.exe: the TARNIX setup and update dialog as a native Windows program.
#include <windows.h>

#include <iostream>
#include <string>

#include "firmware/fw_files.h"
#include "ops/system_probe.h"
#include "platform/user_data_dir.h"
#include "platform/win32_text.h"
#include "resources/strings.h"
#include "settings/setup_settings.h"
#include "win32/setup_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
  using namespace tarnlink;
  return win32dlg::RunWithLastResort(
      [instance] {
        // The system's serial ports, socket and clock, the link, loader and reader: once per run.
        SystemProbe probe(FwToolDirectory(), UserFirmwareDirectory());
        win32dlg::RunSetupDialog(instance, probe.Context(), DeviceRoots{}, kFallbackLoaderAddress);
        return 0;
      },
      [](const std::string& text) {
        // A GUI program's standard error is seen only when it was started from a console.
        std::cerr << text << '\n';
        std::cerr.flush();
        MessageBoxW(nullptr, win32::Widen(text).c_str(), win32::Widen(kAppTitle).c_str(),
                    MB_OK | MB_ICONERROR);
      });
}
