// The lock window in a test process under Wine on Xvfb: a lock over an
// emulated drive, with the key hook beside the program, a stand-in panel
// window that records what the lock posts to it, and the process exit of a
// right password recorded. The language comes from TESSEL_UI_LANGUAGE (the
// screenshots of the lock screen are taken in English and Japanese).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/LockSettingsStore_win.h"
#include "app/Settings_win.h"
#include "device/DeviceChannel.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"
#include "lock/LockRes.h"
#include "lock/LockWnd.h"
#include "lock/RecordingSessionEnd_test.h"
#include "ui/GuiTest_win.h"

namespace {

constexpr const char* kSerial = "LOCK-TEST-SERIAL-00000001";
constexpr const char* kPolicyPath =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

int Language() {
  const char* v = std::getenv("TESSEL_UI_LANGUAGE");
  return v ? std::atoi(v) : 0;
}

std::vector<int> g_panelCommands;
LRESULT CALLBACK PanelProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_panelCommands.push_back(LOWORD(wp));
  return DefWindowProcA(h, msg, wp, lp);
}

bool ValueExists(const char* path, const char* name, DWORD* value = nullptr) {
  CRegKey key;
  BYTE data[64] = {};
  DWORD size = sizeof data;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
  const bool found =
      RegQueryValueExA(key.Get(), name, nullptr, nullptr, data, &size) == ERROR_SUCCESS;
  if (found && value) std::memcpy(value, data, sizeof *value);
  return found;
}

void StoreLockSN(const std::string& serial) {
  theDisk.serial[0] = 0;
  std::memcpy(theDisk.serial, serial.data(), serial.size() < 25 ? serial.size() : 25);
  WriteLockSN(theDisk.serial);
}

HWND FindPrompt() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) {
        char cls[16] = {};
        GetClassNameA(h, cls, sizeof cls);
        if (std::string(cls) == "#32770" && IsWindowVisible(h)) {
          *reinterpret_cast<HWND*>(p) = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

void Command(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class LockWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    theDisk.SelectedLanguage = Language();
    InstallLockSettingsStore();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane");
    CreateSettingsWithDefaults();
    dir_ = (std::filesystem::current_path() / "lock-drives" /
            (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(std::random_device()())))
               .string();
    emu::CreateOptions o;
    o.sizeBytes = 16ull << 20;
    o.serial = kSerial;
    o.plugged = false;
    std::string error;
    ASSERT_TRUE(emu::CEmuDrive::Create(dir_, o, &error)) << error;
    channel_ = OpenEmulatorChannel(dir_);
    ASSERT_NE(channel_, nullptr);
    SetDeviceChannel(channel_.get());
    theDisk.accessMode = theDisk.DetectAccessMode();

    WNDCLASSA wc{};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LockTestPanel";
    RegisterClassA(&wc);
    panel_ = CreateWindowExA(0, "LockTestPanel", "panel", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
    theDisk.panelWnd = reinterpret_cast<uintptr_t>(panel_);
    g_panelCommands.clear();
    theDisk.LockTime = 1;
    theDisk.LockText = "Lock";
    theDisk.LockPassword = "7264";
    theDisk.keyHookPresent = 1;
    theDisk.lockActive = 1;  // set by the panel before it starts a lock
    _putenv_s("TESSEL_LOCK_TICKS", "");
    ASSERT_TRUE(lock_.Create());
  }
  void TearDown() override {
    SetDeviceChannel(nullptr);
    channel_.reset();
    DestroyWindow(panel_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane");
    RegDeleteValueA(HKEY_CURRENT_USER, kPolicyPath);
    theDisk.lockActive = 0;
  }

  void Plug(bool in) {
    std::string error;
    emu::CEmuDrive d(dir_);
    ASSERT_TRUE(in ? d.Plug(&error) : d.Unplug(&error)) << error;
  }
  void Start() {
    lock_.Post(WM_COMMAND, ID_LOCK_START);
    PumpFor(400);
  }
  bool Covering() const {
    RECT r{};
    GetWindowRect(lock_.Handle(), &r);
    return IsWindowVisible(lock_.Handle()) && r.left == 0 && r.top == 0 &&
           r.right == GetSystemMetrics(SM_CXSCREEN) && r.bottom == GetSystemMetrics(SM_CYSCREEN) &&
           (GetWindowLongA(lock_.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  }

  std::string dir_;
  std::unique_ptr<IDeviceChannel> channel_;
  HWND panel_ = nullptr;
  CLockWnd lock_;
  CRecordingSessionEnd session_;
};

TEST_F(LockWindow, CoversTheScreenAndEndsOnlyForTheStoredSerial) {
  EXPECT_FALSE(IsWindowVisible(lock_.Handle()));
  char title[64] = {};
  GetWindowTextA(lock_.Handle(), title, sizeof title);
  EXPECT_STREQ(title, "PCLockClassWnd");
  StoreLockSN("ANOTHER-DRIVE-SERIAL-0001");
  Start();
  ASSERT_TRUE(lock_.Locked());
  EXPECT_TRUE(Covering());
  DWORD policy = 0;
  EXPECT_TRUE(ValueExists(kPolicyPath, "DisableTaskMgr", &policy));
  EXPECT_EQ(policy, 1u);
  SendMessageA(lock_.Handle(), WM_SETCURSOR, WPARAM(lock_.Handle()), HTCLIENT);
  EXPECT_EQ(GetCursor(), nullptr);

  Plug(true);  // our drive, but LockSN names another one
  PumpFor(600);
  EXPECT_TRUE(lock_.Locked());
  EXPECT_TRUE(ValueExists(kSettingsKeyPath, "LockSN"));

  StoreLockSN(kSerial);
  PumpFor(600);
  EXPECT_FALSE(lock_.Locked());
  EXPECT_FALSE(IsWindowVisible(lock_.Handle()));
  EXPECT_FALSE(ValueExists(kSettingsKeyPath, "LockSN"));
  EXPECT_FALSE(ValueExists(kPolicyPath, "DisableTaskMgr"));
  EXPECT_EQ(g_panelCommands, std::vector<int>{ID_DRIVE_ARRIVED});
}

TEST_F(LockWindow, WithoutLockSNAnyOfOurDrivesEndsIt) {
  Start();
  ASSERT_TRUE(lock_.Locked());
  Plug(true);
  PumpFor(600);
  EXPECT_FALSE(lock_.Locked());
  EXPECT_EQ(g_panelCommands, std::vector<int>{ID_DRIVE_ARRIVED});
}

TEST_F(LockWindow, ACountingPeriodExpiresAndForeverDoesNot) {
  _putenv_s("TESSEL_LOCK_TICKS", "5");
  theDisk.LockTime = 7;
  Start();
  PumpFor(1200);
  EXPECT_TRUE(lock_.Locked());
  EXPECT_EQ(lock_.Session().TicksLeft(), kLockForever);
  lock_.Post(WM_COMMAND, ID_LOCK_EXPIRED);  // stands for an end, to start again
  PumpFor(200);
  g_panelCommands.clear();

  theDisk.LockTime = 2;
  Start();
  PumpFor(1200);
  EXPECT_FALSE(lock_.Locked());
  EXPECT_FALSE(IsWindowVisible(lock_.Handle()));
  EXPECT_FALSE(ValueExists(kPolicyPath, "DisableTaskMgr"));
  EXPECT_EQ(g_panelCommands, std::vector<int>{ID_LOCK_EXPIRED});
}

TEST_F(LockWindow, ThePasswordPromptWrongCancelThenRight) {
  _putenv_s("TESSEL_LOCK_TICKS", "100000");
  StoreLockSN(kSerial);
  Start();
  ASSERT_TRUE(lock_.Locked());
  std::string titleWhileAsking, afterWrong = "unset";
  uint32_t ticksAtCancel = 0;
  HWND prompt = nullptr;
  // The prompt runs its own modal loop inside the command's handler.
  const INT_PTR none = DriveModal(
      [&] {
        lock_.Post(WM_COMMAND, ID_LOCK_ASK_PASSWORD);
        PumpFor(3000);
        return INT_PTR(0);
      },
      [&] {
        HWND h = FindPrompt();
        if (h) prompt = h;
        return h;
      },
      [&](HWND d) {
        char t[64] = {};
        GetWindowTextA(lock_.Handle(), t, sizeof t);
        titleWhileAsking = t;
        SetDlgItemTextA(d, IDC_PROMPT_PASSWORD, "wrong");
        Command(d, IDOK);
        afterWrong = [&] {
          char e[64] = {};
          GetDlgItemTextA(d, IDC_PROMPT_PASSWORD, e, sizeof e);
          return std::string(e);
        }();
        ticksAtCancel = lock_.Session().TicksLeft();
        Command(d, IDCANCEL);
      });
  (void)none;
  EXPECT_NE(prompt, nullptr);
  EXPECT_EQ(titleWhileAsking, "PCLockClassWndTmp");
  EXPECT_EQ(afterWrong, "");
  EXPECT_TRUE(lock_.Locked());  // back to the lock, counting on
  EXPECT_LT(lock_.Session().TicksLeft(), ticksAtCancel);
  EXPECT_TRUE(session_.exits.empty());

  DriveModal(
      [&] {
        lock_.Post(WM_COMMAND, ID_LOCK_ASK_PASSWORD);
        PumpFor(3000);
        return INT_PTR(0);
      },
      [&] { return FindPrompt(); },
      [&](HWND d) {
        SetDlgItemTextA(d, IDC_PROMPT_PASSWORD, "7264");
        Command(d, IDOK);
      });
  EXPECT_EQ(session_.exits, std::vector<unsigned>{0});
  EXPECT_FALSE(ValueExists(kSettingsKeyPath, "LockSN"));
  EXPECT_FALSE(ValueExists(kPolicyPath, "DisableTaskMgr"));
  EXPECT_TRUE(g_panelCommands.empty());  // the process ends: nothing for the panel
}

TEST_F(LockWindow, WithoutTheKeyHookNothingIsBlockedAndThePromptNeverOpens) {
  theDisk.keyHookPresent = 0;
  Start();
  ASSERT_TRUE(lock_.Locked());
  EXPECT_FALSE(ValueExists(kPolicyPath, "DisableTaskMgr"));
  lock_.Post(WM_COMMAND, ID_LOCK_ASK_PASSWORD);
  PumpFor(500);
  EXPECT_EQ(FindPrompt(), nullptr);
  EXPECT_TRUE(lock_.Locked());
}

TEST_F(LockWindow, TheTextScrollsInItsColoursAndTheLockHoldsAcrossAScreenChange) {
  const bool japanese = Language() == 1000;
  theDisk.LockText = japanese ? "\x83\x8d\x83\x62\x83\x4e\x92\x86" : "Back soon - Ctrl+Alt+P";
  if (japanese) {  // a font with the Japanese character set, as the font chooser gives it
    lock_.m_logFont.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(lock_.m_logFont.lfFaceName, "Noto Sans CJK JP");
  }
  Start();
  ASSERT_TRUE(lock_.Locked());
  PumpFor(2500);
  Screenshot(std::string("lock-screen-") + (japanese ? "ja" : "en") + "-1");
  // Every paint moves the text on (a busy machine's extra repaints may
  // already have carried it round once, so the colour is read, not assumed).
  const int xBefore = lock_.Session().TextX();
  const int colour = lock_.Session().ColourIndex();
  PumpFor(300);
  if (lock_.Session().ColourIndex() == colour) {
    EXPECT_LT(lock_.Session().TextX(), xBefore);
  }
  // Paint until the text has left the screen once; it comes in from the
  // right in the next colour.
  const int next = (lock_.Session().ColourIndex() + 1) % kLockColourCount;
  for (int i = 0; i < 1000 && lock_.Session().ColourIndex() != next; ++i) {
    InvalidateRect(lock_.Handle(), nullptr, TRUE);
    UpdateWindow(lock_.Handle());
  }
  EXPECT_EQ(lock_.Session().ColourIndex(), next);
  EXPECT_EQ(lock_.Session().TextX(), GetSystemMetrics(SM_CXSCREEN));
  PumpFor(2500);
  Screenshot(std::string("lock-screen-") + (japanese ? "ja" : "en") + "-2");

  // A change of screen size (as a resolution change sends it): still covering.
  SendMessageA(lock_.Handle(), WM_DISPLAYCHANGE, 24, MAKELPARAM(800, 600));
  SetWindowPos(lock_.Handle(), nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  PumpFor(300);
  EXPECT_TRUE(Covering());
}

}  // namespace
