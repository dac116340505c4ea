// The native dialog with its behaviour, driven in-process as an operator drives it, against the
// Linux tarnix-sim that scripts/test-windows starts for it: the dialog runs modally on a thread of
// its own, and the test's thread clicks its buttons (BM_CLICK), reads its controls and answers its
// real message boxes. The script names the probes in the environment:
//   TARNLINK_DIALOG_SIM_UDP    the probe's loopback address
//   TARNLINK_DIALOG_SIM_COM    the same probe's pty as a COM port (listening at 19200 bit/s first)
//   TARNLINK_DIALOG_SIM_FLASH  its flash image file
//   TARNLINK_SLOW_SIM_UDP      a second probe whose loader takes long over each sector's erase
//   TARNLINK_SLOW_SIM_LOG      that probe's log, one line per command
// Without them these tests are skipped.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "firmware/fw_files.h"
#include "firmware/program.h"
#include "firmware/srec_write.h"
#include "loader/flash_ops.h"
#include "ops/operator_texts.h"
#include "ops/system_probe.h"
#include "platform/win32_text.h"
#include "resources/strings.h"
#include "settings/setup_settings.h"
#include "testkit/temp_dir.h"
#include "tests/windows/window_texts.h"
#include "tools/mkfw.h"
#include "win32/resource.h"
#include "win32/setup_app.h"

namespace tarnlink::win32dlg {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

constexpr char kTestFallback[] = "127.0.0.2";  // nobody there: never the product's fallback
constexpr uint16_t kNewestVersion = 200;       // newer than anything the probe holds

std::wstring Wide(std::string_view text) { return win32::Widen(text); }

// Waits for a condition, looking every 10 ms; false when it did not come within the time.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds within = 20s) {
  const auto deadline = Clock::now() + within;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The dialog, run modally on a thread of its own as tarnlink.exe runs it on its main thread; the
// test's thread is the operator. run builds the dialog there and returns its result.
class DialogThread {
 public:
  explicit DialogThread(std::function<INT_PTR()> run)
      : thread_([this, run = std::move(run)] {
          threadId_ = GetCurrentThreadId();
          result_ = run();
          ended_ = true;
        }) {}
  // A test that failed half-way leaves the dialog open: WM_QUIT ends its loop (and a box's).
  ~DialogThread() {
    if (!ended_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }

  // The setup dialog once it shows.
  HWND Dialog() {
    HWND found = nullptr;
    WaitFor([&] { return (found = Find(nullptr)) != nullptr; });
    return found;
  }
  // A message box owned by the dialog, nullptr when none shows within the time.
  HWND Box(std::chrono::milliseconds within = 20s) {
    HWND found = nullptr;
    HWND dialog = Find(nullptr);
    WaitFor([&] { return (found = Find(dialog)) != nullptr; }, within);
    return found;
  }
  bool Ended() const { return ended_; }
  INT_PTR Result() {
    EXPECT_TRUE(WaitFor([this] { return ended_.load(); }));
    return result_;
  }
  DWORD ThreadId() const { return threadId_; }

 private:
  // A visible dialog-class window of the thread: owned by owner, or the setup dialog when null.
  HWND Find(HWND owner) const {
    struct Search {
      HWND owner;
      HWND found;
    } search{owner, nullptr};
    if (threadId_ == 0) return nullptr;
    EnumThreadWindows(
        threadId_,
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          if (ClassOf(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
          const bool wanted =
              s->owner ? GetWindow(window, GW_OWNER) == s->owner : TextOf(window) == L"TARNIX Update/Setup";
          if (wanted) s->found = window;
          return wanted ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  std::atomic<DWORD> threadId_{0};
  std::atomic<bool> ended_{false};
  INT_PTR result_ = 0;
  std::thread thread_;
};

// The button Enter presses in a message box: the one with the focus. (Wine's boxes answer
// DM_GETDEFID with IDOK whatever their default button is; the focus is on it in both systems.)
int DefaultButton(DWORD threadId) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(threadId, &info) && info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0;
}

// The text of a message box: its static texts other than the icon.
std::wstring BoxText(HWND box) {
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (ClassOf(child) == L"Static" && (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
      text += TextOf(child);
  return text;
}

class DialogOnSim : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = Environment("TARNLINK_DIALOG_SIM_UDP");
    if (address_.empty()) GTEST_SKIP() << "no simulated probe for the dialog (TARNLINK_DIALOG_SIM_UDP)";
    // The newest firmware file, in the folder the dialog searches beside the tool.
    mkfw::ImageOptions image;
    image.version = kNewestVersion;
    image.imageBytes = 96 * 1024;
    firmware_.WriteFile(FwFilePath(kFirmwareId, kNewestVersion).filename().string(),
                        SrecFileText(mkfw::MakeFirmwareImage(image), kFirmwareAddress, SrecFormat{},
                                     "dialog test firmware", kMinFirmwareFileBytes));
  }

  // Runs the dialog with these settings on its own thread.
  std::unique_ptr<DialogThread> Open(int portIndex, const std::string& address, int speedIndex = 4) {
    settings_.portIndex = portIndex;
    settings_.speedIndex = speedIndex;
    settings_.tarnIp = address;
    auto dialog = std::make_unique<DialogThread>([this] {
      SystemProbe probe(firmware_.path(), {});
      SetupSession session(GetModuleHandleW(nullptr), probe.Context(), DeviceRoots{}, kTestFallback);
      session.Behaviour().LoadSettings(settings_);
      return session.RunModal();
    });
    window_ = dialog->Dialog();
    return dialog;
  }

  HWND Item(int id) const { return GetDlgItem(window_, id); }
  std::wstring Text(int id) const { return TextOf(Item(id)); }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  void Click(int id) const { PostMessageW(Item(id), BM_CLICK, 0, 0); }
  // Until the window's thread has handled everything posted to it so far.
  void Settle() const { SendMessageW(window_, WM_NULL, 0, 0); }
  // A command has ended once the dialog takes Ok again.
  bool WaitForCommandEnd(std::chrono::milliseconds within = 30s) const {
    return WaitFor([this] { return Enabled(IDOK); }, within);
  }
  void PressInBox(HWND box, int button) const { PostMessageW(box, WM_COMMAND, button, 0); }

  void ConnectAndCheck(const char* serialNumber) {
    // Over loopback a Connect can end within a few milliseconds, before any look at the buttons
    // would see them closed: its end is its result text, with the controls open again.
    Click(IDC_CONNECT);
    ASSERT_TRUE(WaitFor(
        [this] {
          const std::wstring status = Text(IDC_STATUS);
          return (status == Wide(kConnectPassedText) || status == Wide(kConnectFailedText)) && Enabled(IDOK);
        },
        30s))
        << "Connect did not end: " << win32::Narrow(Text(IDC_STATUS));
    EXPECT_EQ(Text(IDC_STATUS), Wide(kConnectPassedText));
    EXPECT_EQ(Text(IDC_SERIAL_NUMBER), Wide(serialNumber));
    EXPECT_EQ(Text(IDC_MAC_ADDRESS).rfind(L"0A1F2E", 0), 0u) << win32::Narrow(Text(IDC_MAC_ADDRESS));
    EXPECT_EQ(Text(IDC_LOADER_VERSION), L"1.02");
    EXPECT_EQ(Text(IDC_NEWEST_VERSION), L"2.00");
    for (const int button : {IDC_CONNECT, IDC_CURRENT, IDC_ERASE, IDC_TRANSMIT, IDOK, IDCANCEL})
      EXPECT_TRUE(Enabled(button)) << button;
    // Update only when the probe holds another version than the newest file.
    EXPECT_EQ(Enabled(IDC_UPDATE), Text(IDC_LOADED_VERSION) != Text(IDC_NEWEST_VERSION));
  }

  // Leaves with Cancel: the probe is handed to its firmware (the script's probes come back to the
  // loader soon after).
  void Leave(DialogThread& dialog) {
    Click(IDCANCEL);
    EXPECT_EQ(dialog.Result(), IDCANCEL);
    std::this_thread::sleep_for(300ms);
  }

  testing::TempDir firmware_;
  SetupSettings settings_;
  std::string address_;
  HWND window_ = nullptr;
};

std::string FlashBytes(uint32_t address, size_t count) {
  std::ifstream flash(std::filesystem::path(win32::Widen(Environment("TARNLINK_DIALOG_SIM_FLASH"))),
                      std::ios::binary);
  flash.seekg(address);
  std::string bytes(count, '\0');
  flash.read(bytes.data(), static_cast<std::streamsize>(count));
  return flash ? bytes : std::string();
}

TEST_F(DialogOnSim, ConnectCurrentEraseUpdateAndTransmitOverTheNetwork) {
  auto dialog = Open(0, address_);
  ASSERT_NE(window_, nullptr);
  EXPECT_FALSE(Enabled(IDC_SPEED));  // NETWORK has no speed
  ConnectAndCheck("W1N32DLG");

  Click(IDC_CURRENT);
  ASSERT_TRUE(WaitFor([this] { return Text(IDC_STATUS) == Wide(kReadingVersionsPassedText); }));
  ASSERT_TRUE(WaitForCommandEnd());

  // Erase asks first: the real box, captioned Tarnlink, Yes as its default answer.
  Click(IDC_ERASE);
  HWND question = dialog->Box();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(TextOf(question), Wide(kAppTitle));
  EXPECT_EQ(BoxText(question), Wide(kEraseQuestionText));
  EXPECT_EQ(DefaultButton(dialog->ThreadId()), IDYES);
  PressInBox(question, IDYES);
  ASSERT_TRUE(WaitFor([this] { return Text(IDC_STATUS).rfind(L"Erasing Flash passed! (CRC=", 0) == 0; }))
      << win32::Narrow(Text(IDC_STATUS));
  ASSERT_TRUE(WaitForCommandEnd());
  EXPECT_EQ(Text(IDC_LOADED_VERSION), L"unknown");
  EXPECT_EQ(FlashBytes(kFirmwareAddress, 4), std::string(4, '\xFF'));

  // Update: the bar moves while the blocks go out; the image is then marked and identified.
  Click(IDC_UPDATE);
  std::set<LRESULT> positions;
  HWND bar = Item(IDC_PROGRESS);
  const bool ended = WaitFor(
      [&] {
        if (IsWindowVisible(bar)) positions.insert(SendMessageW(bar, PBM_GETPOS, 0, 0));
        if (HWND box = dialog->Box(0ms)) PressInBox(box, IDOK);
        return Text(IDC_STATUS) == Wide(kUpdatePassedText) && Enabled(IDOK);
      },
      60s);
  ASSERT_TRUE(ended) << win32::Narrow(Text(IDC_STATUS));
  std::set<LRESULT> between;
  for (const LRESULT p : positions)
    if (p > 0 && p < 100) between.insert(p);
  EXPECT_GE(between.size(), 3u) << "the bar did not move";
  EXPECT_FALSE(IsWindowVisible(bar));
  EXPECT_EQ(Text(IDC_LOADED_VERSION), L"2.00");
  EXPECT_EQ(Text(IDC_LOADED_VERSION), Text(IDC_NEWEST_VERSION));
  EXPECT_FALSE(Enabled(IDC_UPDATE));  // the probe holds the newest
  EXPECT_EQ(FlashBytes(kFirmwareAddress, 4), "\xAA\x55\x55\xAA");

  // Transmit: the five fields into the probe's setup record.
  SetWindowTextW(Item(IDC_SUBNET), L"255.255.255.0");
  SetWindowTextW(Item(IDC_GATEWAY), L"127.0.0.1");
  SetWindowTextW(Item(IDC_HOST_IP), L"127.0.0.9");
  SetWindowTextW(Item(IDC_CONFIG_FILE), L"dialog probe.cfg");
  Click(IDC_TRANSMIT);
  ASSERT_TRUE(WaitFor([this] { return Text(IDC_STATUS) == Wide(kWriteSetupPassedText) && Enabled(IDOK); }));
  // The TARN IP Address is the probe's own (the dialog was opened with it), big-endian.
  unsigned a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(std::sscanf(address_.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4);
  const std::string tarnIp{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                           static_cast<char>(d)};
  EXPECT_EQ(FlashBytes(kSetupRecordAddress + 8, 16),
            tarnIp + std::string("\xFF\xFF\xFF\x00\x7F\x00\x00\x01\x7F\x00\x00\x09", 12));
  EXPECT_EQ(FlashBytes(kSetupRecordAddress + 24, 17), std::string("dialog probe.cfg\0", 17));
  Leave(*dialog);
}

TEST_F(DialogOnSim, ConnectOverTheComPortFindsTheProbesSpeed) {
  const std::string com = Environment("TARNLINK_DIALOG_SIM_COM");
  if (com.empty()) GTEST_SKIP() << "no COM port (TARNLINK_DIALOG_SIM_COM)";
  auto dialog = Open(std::atoi(com.c_str() + 3), "127.0.0.1");
  ASSERT_NE(window_, nullptr);
  EXPECT_TRUE(Enabled(IDC_SPEED));
  EXPECT_EQ(Text(IDC_PORT).rfind(Wide(com), 0), 0u);
  ConnectAndCheck("W1N32DLG");
  Leave(*dialog);
}

// Only the operator's choice in the Port list changes the Speed list: NETWORK has no speed.
TEST_F(DialogOnSim, PortChangeEnablesTheSpeedListForComPortsOnly) {
  auto dialog = Open(3, address_);
  ASSERT_NE(window_, nullptr);
  struct Step {
    int port;
    bool speed;
  };
  for (const Step step : {Step{0, false}, Step{5, true}, Step{0, false}, Step{19, true}}) {
    SCOPED_TRACE(step.port);
    SendMessageW(Item(IDC_PORT), CB_SETCURSEL, static_cast<WPARAM>(step.port), 0);
    // What the list sends its dialog when the operator picks an entry.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IDC_PORT, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(IDC_PORT)));
    EXPECT_EQ(Enabled(IDC_SPEED), step.speed);
    EXPECT_EQ(SendMessageW(Item(IDC_PORT), CB_GETCURSEL, 0, 0), step.port);
  }
  Leave(*dialog);
}

// A slow erase: the dialog keeps answering, a disabled button takes no click, Enter does not ask
// to stop; Cancel asks with No as the default answer; No goes on, Yes stops between sectors.
class DialogOnSlowSim : public DialogOnSim {
 protected:
  void SetUp() override {
    DialogOnSim::SetUp();
    if (IsSkipped()) return;
    address_ = Environment("TARNLINK_SLOW_SIM_UDP");
    if (address_.empty()) GTEST_SKIP() << "no slow simulated probe (TARNLINK_SLOW_SIM_UDP)";
  }

  void StartErase(DialogThread& dialog) {
    ConnectAndCheck("SL0WSIM1");
    Click(IDC_ERASE);
    HWND question = dialog.Box();
    ASSERT_NE(question, nullptr);
    PressInBox(question, IDYES);
    ASSERT_TRUE(WaitFor([this] { return !Enabled(IDOK); }, 5s));
  }

  // The lines the slow probe logged.
  static std::vector<std::string> SimLog() {
    std::ifstream log(std::filesystem::path(win32::Widen(Environment("TARNLINK_SLOW_SIM_LOG"))));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(DialogOnSlowSim, AnswersThroughoutAndDisabledButtonsTakeNoClicks) {
  auto dialog = Open(0, address_);
  ASSERT_NE(window_, nullptr);
  const size_t logMark = SimLog().size();
  // Before Connect, Erase and Transmit wait for a probe: a click sent to them does nothing.
  Click(IDC_ERASE);
  Click(IDC_TRANSMIT);
  Settle();
  EXPECT_EQ(dialog->Box(300ms), nullptr) << "the erase question came up";
  EXPECT_TRUE(Enabled(IDOK));
  EXPECT_EQ(Text(IDC_STATUS), L"");
  StartErase(*dialog);

  // Clicks on buttons that the erase disabled, and Enter (the focus waits on the status line).
  Click(IDC_TRANSMIT);
  Click(IDC_CONNECT);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetGUIThreadInfo(dialog->ThreadId(), &info));
  EXPECT_EQ(info.hwndFocus, Item(IDC_STATUS));
  PostMessageW(info.hwndFocus ? info.hwndFocus : window_, WM_KEYDOWN, VK_RETURN, 0);

  // Every 20 ms the window's thread answers within 100 ms, until the erase has ended.
  int samples = 0;
  int late = 0;
  std::chrono::milliseconds longest{0};
  const bool ended = WaitFor(
      [&] {
        const auto sent = Clock::now();
        DWORD_PTR answer = 0;
        const bool answered = SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 100, &answer) != 0;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
        longest = std::max(longest, took);
        ++samples;
        if (!answered) ++late;
        EXPECT_EQ(dialog->Box(0ms), nullptr) << "a box came up during the erase";
        std::this_thread::sleep_for(10ms);
        return Enabled(IDOK);
      },
      30s);
  ASSERT_TRUE(ended);
  EXPECT_GT(samples, 20);
  EXPECT_EQ(late, 0) << "longest wait " << longest.count() << " ms";
  EXPECT_EQ(Text(IDC_STATUS).rfind(L"Erasing Flash passed! (CRC=", 0), 0u) << win32::Narrow(Text(IDC_STATUS));
  // Nothing of the clicks comes later either.
  std::this_thread::sleep_for(300ms);
  Settle();
  EXPECT_EQ(Text(IDC_STATUS).rfind(L"Erasing Flash passed! (CRC=", 0), 0u);
  EXPECT_TRUE(Enabled(IDOK));
  const std::vector<std::string> log = SimLog();
  int erased = 0;
  for (size_t i = logMark; i < log.size(); ++i) {
    EXPECT_EQ(log[i].find("'h' 0x006000"), std::string::npos) << "a setup record was written: " << log[i];
    if (log[i].find("'g' ") != std::string::npos) ++erased;
  }
  EXPECT_GT(erased, 10);
  Leave(*dialog);
}

TEST_F(DialogOnSlowSim, StopQuestionNoGoesOnYesStops) {
  auto dialog = Open(0, address_);
  ASSERT_NE(window_, nullptr);
  StartErase(*dialog);
  ASSERT_TRUE(WaitFor([this] { return Text(IDC_STATUS).rfind(L"Erasing Flash ... (", 0) == 0; }, 5s));

  // Cancel asks; the real box, captioned Tarnlink, with No as its default answer.
  Click(IDCANCEL);
  HWND question = dialog->Box();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(TextOf(question), Wide(kAppTitle));
  EXPECT_EQ(BoxText(question), Wide(kStopQuestionText));
  EXPECT_EQ(DefaultButton(dialog->ThreadId()), IDNO);
  const std::wstring before = Text(IDC_STATUS);
  PressInBox(question, IDNO);
  // No: the erase goes on, and the focus waits on the status line again.
  ASSERT_TRUE(WaitFor([&] { return dialog->Box(0ms) == nullptr; }, 5s));
  ASSERT_TRUE(WaitFor([&] { return Text(IDC_STATUS) != before; }, 5s));
  EXPECT_FALSE(Enabled(IDOK));
  Settle();

  // Escape asks again (the focus waits on the status line); Yes stops before the next sector.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetGUIThreadInfo(dialog->ThreadId(), &info));
  EXPECT_EQ(info.hwndFocus, Item(IDC_STATUS));
  PostMessageW(info.hwndFocus ? info.hwndFocus : window_, WM_KEYDOWN, VK_ESCAPE, 0);
  question = dialog->Box();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(BoxText(question), Wide(kStopQuestionText));
  PressInBox(question, IDYES);
  ASSERT_TRUE(WaitFor([this] { return Text(IDC_STATUS) == Wide(kEraseStoppedText); }, 10s))
      << win32::Narrow(Text(IDC_STATUS));
  ASSERT_TRUE(WaitForCommandEnd());
  EXPECT_EQ(Text(IDC_LOADED_VERSION), L"unknown");
  EXPECT_FALSE(dialog->Ended());
  Leave(*dialog);
}

// The dialog's loop ends while an erase runs (WM_QUIT ends a modal loop): the window has gone, so
// nobody is asked; the erase stops at its next sector and the work ends before the dialog's
// behaviour goes.
TEST_F(DialogOnSlowSim, EndingWhileAnEraseRunsStopsIt) {
  auto dialog = Open(0, address_);
  ASSERT_NE(window_, nullptr);
  StartErase(*dialog);
  ASSERT_TRUE(WaitFor([this] { return Text(IDC_STATUS).rfind(L"Erasing Flash ... (", 0) == 0; }, 5s));
  const size_t logMark = SimLog().size();
  PostThreadMessageW(dialog->ThreadId(), WM_QUIT, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return dialog->Ended(); }, 5s));
  const auto Erased = [logMark] {
    const std::vector<std::string> log = SimLog();
    int count = 0;
    for (size_t i = logMark; i < log.size(); ++i) count += log[i].find("'g' ") != std::string::npos ? 1 : 0;
    return count;
  };
  const int erased = Erased();
  EXPECT_LT(erased, 5) << "the erase went on after the dialog ended";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Erased(), erased) << "a sector was erased after the work had ended";
}

// --- Ok stores the seven settings, Cancel does not ------------------------------------------------

constexpr wchar_t kSettingsKey[] = L"Software\\Korvane\\Tarnlink\\Setup Revuda-DUZ";

std::wstring StoredText(const wchar_t* name) {
  wchar_t value[256] = {};
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, value, &bytes) !=
      ERROR_SUCCESS)
    return L"<none>";
  return value;
}

DWORD StoredNumber(const wchar_t* name) {
  DWORD value = 0;
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) !=
      ERROR_SUCCESS)
    return 0xFFFFFFFF;
  return value;
}

TEST(DialogSettings, OkStoresTheSevenSettingsInTheRegistry) {
  if (Environment("TARNLINK_DIALOG_SIM_UDP").empty()) GTEST_SKIP() << "runs with the dialog's probe tests";
  SetupSettings start;
  start.portIndex = 3;
  start.speedIndex = 1;
  start.tarnIp = "127.0.0.7";
  start.configFile = "start.cfg";
  ASSERT_TRUE(StoreSetupSettings(start));

  testing::TempDir folder;
  DialogThread dialog([&folder] {
    SystemProbe probe(folder.path(), {});
    return RunSetupDialog(GetModuleHandleW(nullptr), probe.Context(), DeviceRoots{}, kTestFallback);
  });
  HWND window = dialog.Dialog();
  ASSERT_NE(window, nullptr);
  // The stored values are the ones shown.
  EXPECT_EQ(TextOf(GetDlgItem(window, IDC_TARN_IP)), L"127.0.0.7");
  EXPECT_EQ(SendDlgItemMessageW(window, IDC_PORT, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendDlgItemMessageW(window, IDC_SPEED, CB_GETCURSEL, 0, 0), 1);
  SendDlgItemMessageW(window, IDC_PORT, CB_SETCURSEL, 6, 0);
  SendDlgItemMessageW(window, IDC_SPEED, CB_SETCURSEL, 2, 0);
  SetDlgItemTextW(window, IDC_TARN_IP, L"127.0.0.8");
  SetDlgItemTextW(window, IDC_SUBNET, L"255.255.0.0");
  SetDlgItemTextW(window, IDC_GATEWAY, L"127.0.0.1");
  SetDlgItemTextW(window, IDC_HOST_IP, L"127.0.0.10");
  SetDlgItemTextW(window, IDC_CONFIG_FILE, L"probe \u03A9.cfg");
  PostMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
  EXPECT_EQ(dialog.Result(), IDOK);
  EXPECT_EQ(StoredNumber(L"ComPort"), 6u);
  EXPECT_EQ(StoredNumber(L"Baudrate"), 2u);
  EXPECT_EQ(StoredText(L"TarnIP"), L"127.0.0.8");
  EXPECT_EQ(StoredText(L"Subnet"), L"255.255.0.0");
  EXPECT_EQ(StoredText(L"Gateway"), L"127.0.0.1");
  EXPECT_EQ(StoredText(L"HostIP"), L"127.0.0.10");
  EXPECT_EQ(StoredText(L"ConfigFile"), L"probe \u03A9.cfg");
}

TEST(DialogSettings, CancelLeavesTheRegistryAsItWas) {
  if (Environment("TARNLINK_DIALOG_SIM_UDP").empty()) GTEST_SKIP() << "runs with the dialog's probe tests";
  SetupSettings start;
  start.portIndex = 2;
  start.tarnIp = "127.0.0.11";
  ASSERT_TRUE(StoreSetupSettings(start));
  testing::TempDir folder;
  DialogThread dialog([&folder] {
    SystemProbe probe(folder.path(), {});
    return RunSetupDialog(GetModuleHandleW(nullptr), probe.Context(), DeviceRoots{}, kTestFallback);
  });
  HWND window = dialog.Dialog();
  ASSERT_NE(window, nullptr);
  SendDlgItemMessageW(window, IDC_PORT, CB_SETCURSEL, 0, 0);
  SetDlgItemTextW(window, IDC_TARN_IP, L"127.0.0.12");
  PostMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_EQ(dialog.Result(), IDCANCEL);
  EXPECT_EQ(StoredNumber(L"ComPort"), 2u);
  EXPECT_EQ(StoredText(L"TarnIP"), L"127.0.0.11");
}

}  // namespace
}  // namespace tarnlink::win32dlg
