// The panel under Wine on Xvfb, on an emulated drive, driven through window
// messages from a timer of its own modal loop (the steps run one after the
// other whatever loop is running: the panel's, the menu's, a dialog's).
// TESSEL_UI_LANGUAGE picks the language (ctest runs this program once per
// screenshot language, under its locale); every window leaves a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/Language.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"
#include "lock/LockSession.h"
#include "panel/PanelDlg.h"
#include "panel/PanelRes.h"
#include "panel/PopupMenuWnd.h"
#include "ui/GuiTest_win.h"
#include "ui/LoadText.h"

namespace {

int Language() {
  const char* v = std::getenv("TESSEL_UI_LANGUAGE");
  return v ? std::atoi(v) : 0;
}

std::string Tag() {
  switch (Language()) {
    case 1000:
      return "ja";
    case 4500:
      return "de";
    case 5000:
      return "ru";
    default:
      return "en";
  }
}

// The settings store and the restart, recorded.
class CFakePanelApp : public IPanelApp {
 public:
  CSettingsBlock settings;  // what ReadSettings hands the panel
  int writes = 0;
  CSettingsBlock written;
  int restarts = 0;
  uint8_t restartMode = 0;
  std::string restartSerial;

  bool ReadSettings(CSettingsBlock& s, CRegKey&) override {
    const int language = s.SelectedLanguage;
    s = settings;
    s.SelectedLanguage = language;
    return true;
  }
  void WriteOptions(HKEY, CSettingsBlock& s) override {
    ++writes;
    written = s;
  }
  void Restart(uint8_t mode, const std::string& serial) override {
    ++restarts;
    restartMode = mode;
    restartSerial = serial;
  }
};

// Steps run one per tick of a thread timer, each after its own delay.
class CSteps {
 public:
  void Add(UINT delayMs, std::function<void()> step) { steps_.push_back({delayMs, step}); }
  void Start() {
    current_ = this;
    next_ = 0;
    due_ = GetTickCount() + (steps_.empty() ? 0 : steps_[0].delay);
    timer_ = SetTimer(nullptr, 0, 50, &CSteps::Tick);
  }
  void Stop() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool Done() const { return next_ >= steps_.size(); }

 private:
  struct Step {
    UINT delay;
    std::function<void()> run;
  };
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    CSteps* s = current_;
    if (!s || s->Done() || s->running_ || GetTickCount() < s->due_) return;
    s->running_ = true;
    const size_t i = s->next_++;
    if (!s->Done()) s->due_ = GetTickCount() + s->steps_[s->next_].delay;
    s->steps_[i].run();  // may open a modal loop; the next steps run inside it
    s->running_ = false;
  }
  static inline CSteps* current_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  DWORD due_ = 0;
  UINT_PTR timer_ = 0;
  bool running_ = false;
};

HWND Panel() {
  return reinterpret_cast<HWND>(theDisk.panelWnd);
}

// A visible window of this thread whose client area is `w` x `h` pixels
// (the notices take their skin's size).
HWND WindowOfSize(int w, int h) {
  struct Find {
    int w, h;
    HWND found;
  } f{w, h, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* q = reinterpret_cast<Find*>(lp);
        RECT rc;
        GetWindowRect(hwnd, &rc);
        if (IsWindowVisible(hwnd) && rc.right - rc.left == q->w && rc.bottom - rc.top == q->h) {
          q->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// The dialog of this thread built from template `id` that is not the panel:
// found by one of its control ids.
HWND DialogWithControl(int controlId) {
  struct Find {
    int id;
    HWND found;
  } f{controlId, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* q = reinterpret_cast<Find*>(lp);
        if (hwnd != Panel() && IsWindowVisible(hwnd) && GetDlgItem(hwnd, q->id)) {
          q->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

CPopupMenuWnd* OpenMenu() {
  HWND menu = FindWindowA(kPopupMenuClass, nullptr);
  return menu ? reinterpret_cast<CPopupMenuWnd*>(GetWindowLongPtrA(menu, GWLP_USERDATA)) : nullptr;
}

std::vector<std::string> MenuTexts(const CPopupMenuWnd& menu) {
  std::vector<std::string> texts;
  for (const CPopupMenuWnd::Item& item : menu.Items())
    texts.push_back(item.flags & kMenuSeparator ? "-" : item.text);
  return texts;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

std::string Text(HWND hwnd) {
  char buffer[256] = {};
  GetWindowTextA(hwnd, buffer, sizeof buffer);
  return buffer;
}

void CloseMenuByOutsideClick() {
  if (CPopupMenuWnd* menu = OpenMenu())
    PostMessageA(menu->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-20, -20));
}

class PanelGui : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);
    dir_ = (std::filesystem::current_path() / "emulated-drives" /
            ("panel-" + Tag() + "-" + std::to_string(std::random_device()())))
               .string();
    emu::CreateOptions o;
    o.family = emu::Family::B;
    o.privateBytes = 8ull << 20;
    o.serial = "EMU-PANEL-000000000000001";
    // The unit shows at the test's own letter, so its free space can be asked.
    o.letters = std::string(1, cwd[0]) + "YX";
    std::string error;
    ASSERT_TRUE(emu::CEmuDrive::Create(dir_, o, &error)) << error;
    drive_ = std::make_unique<emu::CEmuDrive>(dir_);
    channel_ = OpenEmulatorChannel(dir_);
    ASSERT_NE(channel_, nullptr);
    SetDeviceChannel(channel_.get());
    theDisk.currentLun = 0;
    theDisk.SelectedLanguage = Language();
    theDisk.launchMode = LAUNCH_NORMAL;
    app_.settings.PanelEnable = 1;
    app_.settings.PromptEnable = 1;
    app_.settings.PCLock = 1;
    app_.settings.AlwaysOnTop = 0;
    app_.settings.LockPassword = "7264";
  }
  void TearDown() override {
    theDisk.CloseDevice();
    SetDeviceChannel(nullptr);
    channel_.reset();
    drive_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs the panel modally with `steps`; a last step ends it with Exit,
  // unless the panel is to end by itself.
  void Run(CSteps& steps, bool exitAtEnd = true) {
    if (exitAtEnd) steps.Add(300, [] { PostMessageA(Panel(), WM_COMMAND, ID_EXIT, 0); });
    steps.Start();
    CPanelDlg panel(app_);
    panel_ = &panel;
    const UINT_PTR guard = SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR, DWORD) {
      PostMessageA(Panel(), WM_CLOSE, 0, 0);
    });
    panel.DoModal();
    KillTimer(nullptr, guard);
    panel_ = nullptr;
    EXPECT_TRUE(steps.Done()) << "the panel ended before its steps";
    steps.Stop();
  }

  void Shot(const std::string& name) { Screenshot("panel-" + name + "-" + Tag()); }

  std::string dir_;
  std::unique_ptr<emu::CEmuDrive> drive_;
  std::unique_ptr<IDeviceChannel> channel_;
  CFakePanelApp app_;
  CPanelDlg* panel_ = nullptr;
};

TEST_F(PanelGui, DockedWithTheDriveItsMenusAboutAndOptions) {
  CSteps steps;
  HWND welcome = nullptr;
  steps.Add(400, [&] {
    // A normal start: the welcome window, topmost in the middle.
    welcome = WindowOfSize(360, 160);
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(GetWindowLongA(welcome, GWL_EXSTYLE) & WS_EX_TOPMOST);
    Shot("welcome");
    PostMessageA(welcome, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));  // a click closes it
  });
  steps.Add(600, [&] {
    EXPECT_FALSE(IsWindow(welcome));
    // Docked at the top right, measured.
    ASSERT_TRUE(IsWindowVisible(Panel()));
    RECT rc;
    GetWindowRect(Panel(), &rc);
    EXPECT_EQ(rc.left, GetSystemMetrics(SM_CXSCREEN) - (rc.right - rc.left) - 1);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right - rc.left, panel_->PanelWidth());
    // Plugged at start: no prompt, no autorun.
    EXPECT_EQ(WindowOfSize(360, 300), nullptr);
    EXPECT_EQ(Text(panel_->UsageLabel()).rfind(LoadText(302) + " ", 0), 0u)
        << Text(panel_->UsageLabel());
    EXPECT_EQ(panel_->LockWindow(), FindWindowA("PCLockClass", "PCLockClassWnd"));
    EXPECT_EQ(std::string(panel_->FreeLabelFace()),
              Language() == 1000 ? "System" : "Times New Roman");
    Shot("docked");
    PostMessageA(Panel(), WM_COMMAND, IDOK, 0);  // the menu button
  });
  steps.Add(500, [&] {
    CPopupMenuWnd* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> texts = MenuTexts(*menu);
    EXPECT_EQ(texts.front(), LoadText(7));  // About first with one unit
    EXPECT_TRUE(Contains(texts, LoadText(1)));
    EXPECT_TRUE(Contains(texts, LoadText(11)));  // family B without a switch
    RECT rc, panel;
    GetWindowRect(menu->Handle(), &rc);
    GetWindowRect(Panel(), &panel);
    EXPECT_EQ(rc.top, panel.bottom);  // below the panel, moved left into the screen
    EXPECT_LE(rc.right, GetSystemMetrics(SM_CXSCREEN));
    Shot("menu-zone-closed");
    CloseMenuByOutsideClick();
  });
  steps.Add(400, [&] {
    EXPECT_EQ(OpenMenu(), nullptr);
    // The private zone opened: the menu is read again when it opens.
    ASSERT_TRUE(theDisk.FindDrive());
    ASSERT_TRUE(theDisk.SwitchZone());
    theDisk.CloseDevice();
    PostMessageA(Panel(), WM_COMMAND, IDOK, 0);
  });
  steps.Add(500, [&] {
    CPopupMenuWnd* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    Shot("menu-zone-open");
    CloseMenuByOutsideClick();
    ASSERT_TRUE(theDisk.FindDrive());
    theDisk.SwitchZone();
    theDisk.CloseDevice();
    PostMessageA(Panel(), WM_COMMAND, ID_ABOUT, 0);
  });
  steps.Add(600, [&] {
    HWND about = DialogWithControl(IDC_ABOUT_FIRMWARE);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(Text(GetDlgItem(about, IDC_ABOUT_FIRMWARE)), "0120");  // the emulator's 0x0120
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(about, IDC_ABOUT_STATUS)));
    EXPECT_EQ(Text(GetDlgItem(about, IDC_ABOUT_STATUS)), "");
    Shot("about");
    PostMessageA(about, WM_COMMAND, IDOK, 0);
  });
  steps.Add(400, [&] { PostMessageA(Panel(), WM_COMMAND, ID_OPTION, 0); });
  steps.Add(600, [&] {
    HWND options = reinterpret_cast<HWND>(theDisk.optionsWnd);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(panel_->OptionsOpen());
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(options, IDC_OPT_PANEL)));
    EXPECT_EQ(Text(GetDlgItem(options, IDC_OPT_PCLOCK)), LoadText(56));
    EXPECT_EQ(IsDlgButtonChecked(options, IDC_OPT_PCLOCK), BST_CHECKED);
    Shot("options");
    // The same command again (as from the tray menu) closes it as cancelled.
    PostMessageA(Panel(), WM_COMMAND, ID_OPTION, 0);
  });
  steps.Add(500, [&] {
    EXPECT_FALSE(panel_->OptionsOpen());
    EXPECT_EQ(theDisk.optionsWnd, 0u);
    EXPECT_EQ(app_.writes, 0);
    PostMessageA(Panel(), WM_COMMAND, ID_OPTION, 0);
  });
  steps.Add(600, [&] {
    HWND options = reinterpret_cast<HWND>(theDisk.optionsWnd);
    ASSERT_NE(options, nullptr);
    CheckDlgButton(options, IDC_OPT_PCLOCK, BST_UNCHECKED);
    CheckDlgButton(options, IDC_OPT_TOPMOST, BST_CHECKED);
    // English and German swap, so the text changes in every run.
    SendDlgItemMessageA(options, IDC_OPT_LANGUAGE, CB_SETCURSEL,
                        LanguageIndexForOffset(Language() == 0 ? 4500 : 0), 0);
    PostMessageA(options, WM_COMMAND, IDOK, 0);
  });
  steps.Add(600, [&] {
    const int language = Language() == 0 ? 4500 : 0;
    ASSERT_EQ(app_.writes, 1);
    EXPECT_EQ(app_.written.PCLock, 0);
    EXPECT_EQ(app_.written.AlwaysOnTop, 1);
    EXPECT_EQ(app_.written.PanelEnable, 1);  // the hidden box keeps its value
    EXPECT_EQ(app_.written.SelectedLanguage, language);
    // At once: topmost, and the free-space text in the new language.
    EXPECT_TRUE(GetWindowLongA(Panel(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    std::string usable;
    ASSERT_TRUE(LoadTextAt(language, 302, usable));
    EXPECT_EQ(Text(panel_->UsageLabel()).rfind(usable + " ", 0), 0u) << Text(panel_->UsageLabel());
    theDisk.SelectedLanguage = Language();
    // The tray menu.
    PostMessageA(Panel(), kTrayMessage, kTrayIconId, WM_RBUTTONUP);
  });
  steps.Add(700, [&] {
    HWND tray = FindWindowA("#32768", nullptr);
    EXPECT_NE(tray, nullptr);
    if (tray) {
      HMENU menu = reinterpret_cast<HMENU>(SendMessageA(tray, MN_GETHMENU, 0, 0));
      EXPECT_EQ(GetMenuItemCount(menu), 5);  // Utility, Option, -, About, Exit
      EXPECT_EQ(GetMenuItemID(menu, 0), UINT(ID_UTILITY));
      EXPECT_TRUE(GetMenuState(menu, ID_UTILITY, MF_BYCOMMAND) & MF_CHECKED);  // shown
    }
    Shot("tray-menu");
    EndMenu();
  });
  Run(steps);
  EXPECT_EQ(app_.restarts, 0);  // Exit in launch mode 0 starts nothing
}

TEST_F(PanelGui, WithoutTheDriveItWaitsHiddenAndThePlugShowsItWithThePrompt) {
  std::string error;
  ASSERT_TRUE(drive_->Unplug(&error)) << error;
  theDisk.launchMode = LAUNCH_EJECTED;  // restarted with -k: the prompt instead of the welcome
  app_.settings.PromptEnable = 0;
  CSteps steps;
  steps.Add(1500, [&] {
    EXPECT_FALSE(IsWindowVisible(Panel()));
    EXPECT_FALSE(panel_->DrivePresent());
    EXPECT_FALSE(panel_->LockActive());  // LockTime 0: no lock
    theDisk.PromptEnable = 1;
    ASSERT_TRUE(drive_->Plug(&error)) << error;
  });
  HWND prompt = nullptr;
  // Seen within a poll of a second; no longer the first command: the prompt.
  for (int i = 0; i < 15; ++i) {
    steps.Add(100, [&] {
      if (prompt) return;
      prompt = WindowOfSize(360, 300);
      if (!prompt) return;
      EXPECT_TRUE(IsWindowVisible(Panel()));
      EXPECT_TRUE(GetWindowLongA(prompt, GWL_EXSTYLE) & WS_EX_LAYERED);
      Shot("prompt");
    });
  }
  steps.Add(100, [&] { EXPECT_NE(prompt, nullptr) << "no prompt within 1.5 s of the plug"; });
  steps.Add(2500, [&] { EXPECT_FALSE(IsWindow(prompt)); });
  Run(steps);
}

TEST_F(PanelGui, PanelDisabledLeavesOnlyTheTrayIconWithoutUtility) {
  app_.settings.PanelEnable = 0;
  CSteps steps;
  steps.Add(4000, [&] {  // after the welcome window
    EXPECT_TRUE(panel_->DrivePresent());
    EXPECT_FALSE(IsWindowVisible(Panel()));
    PostMessageA(Panel(), kTrayMessage, kTrayIconId, WM_LBUTTONUP);
  });
  steps.Add(700, [&] {
    HWND tray = FindWindowA("#32768", nullptr);
    ASSERT_NE(tray, nullptr);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(tray, MN_GETHMENU, 0, 0));
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 0), UINT(ID_OPTION));
    EndMenu();
  });
  Run(steps);
}

TEST_F(PanelGui, PullingTheDriveOutEndsThePanelForARestartWithItsSerial) {
  CSteps steps;
  steps.Add(4000, [&] {
    std::string error;
    ASSERT_TRUE(drive_->Unplug(&error)) << error;
  });
  // The poll of the next second sees it; the panel ends by itself.
  const DWORD start = GetTickCount();
  Run(steps, false);
  EXPECT_LT(GetTickCount() - start, 60000u);
  ASSERT_EQ(app_.restarts, 1);
  EXPECT_EQ(app_.restartMode, LAUNCH_REMOVED);
  EXPECT_EQ(app_.restartSerial, std::string("EMU-PANEL-000000000000001"));
}

}  // namespace

namespace {

// A menu of three rows, tracked without a modal loop; its choice is posted
// to `owner`.
struct CTestMenu {
  CPopupMenuWnd menu;
  explicit CTestMenu(int rows = 3) {
    menu.SetGlyphs(GetModuleHandleA(nullptr), 0);
    for (int i = 0; i < rows; ++i) menu.AddItem(0, "Row " + std::to_string(i), 2100 + i, -1);
  }
};

void SendButton(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
  PumpFor(100);
}

// The owner of a menu: remembers the last command it was sent.
UINT g_ownerCommand = 0;
HWND CreateOwner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_COMMAND) g_ownerCommand = LOWORD(wp);
    return DefWindowProcA(hwnd, msg, wp, lp);
  };
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PanelTestOwner";
  RegisterClassA(&wc);
  g_ownerCommand = 0;
  return CreateWindowExA(0, "PanelTestOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

UINT PostedCommand() {
  PumpFor(100);
  return std::exchange(g_ownerCommand, 0u);
}

}  // namespace

TEST(PopupMenu, TheReleaseOfThePressThatOpenedItIsIgnored) {
  HWND owner = CreateOwner();
  SetCursorPos(300, 300);
  SendButton(MOUSEEVENTF_LEFTDOWN);  // the press that opens the menu
  CTestMenu m;
  m.menu.Track(200, 200, owner, false, false);
  ASSERT_NE(m.menu.Handle(), nullptr);
  EXPECT_TRUE(m.menu.LeftDownAtOpen());
  HWND menu = m.menu.Handle();
  const LPARAM onRow1 = MAKELPARAM(30, 3 + 17 + 8);
  PostMessageA(menu, WM_MOUSEMOVE, 0, onRow1);
  PumpFor(100);
  EXPECT_EQ(m.menu.Selected(), 1);
  PostMessageA(menu, WM_LBUTTONUP, 0, onRow1);  // that press's release: ignored
  PumpFor(100);
  EXPECT_TRUE(IsWindow(menu));
  EXPECT_EQ(PostedCommand(), 0u);
  PostMessageA(menu, WM_LBUTTONUP, 0, onRow1);  // the next release chooses
  EXPECT_EQ(PostedCommand(), 2101u);
  EXPECT_FALSE(IsWindow(menu));
  SendButton(MOUSEEVENTF_LEFTUP);
  DestroyWindow(owner);
}

TEST(PopupMenu, NearTheBottomRightEdgeItMovesIntoTheWorkArea) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  struct Case {
    int x, y, rows;
  } cases[] = {
      {work.right - 5, work.bottom - 5, 3},  // the corner
      {work.right - 5, 10, 3},               // the right edge only
      {10, 10, 200},                         // taller than the work area: y 0, never negative
  };
  for (const Case& c : cases) {
    CTestMenu m(c.rows);
    m.menu.Track(c.x, c.y, nullptr, false, true);
    ASSERT_NE(m.menu.Handle(), nullptr);
    RECT rc;
    GetWindowRect(m.menu.Handle(), &rc);
    EXPECT_GE(rc.left, 0);
    EXPECT_GE(rc.top, 0);
    EXPECT_LE(rc.right, work.right);
    if (c.rows < 100) {
      EXPECT_LE(rc.bottom + 2, work.bottom);
    } else {
      EXPECT_EQ(rc.top, 0);
    }
    if (c.x < 100) {
      EXPECT_EQ(rc.left, c.x);
    }
  }
}
