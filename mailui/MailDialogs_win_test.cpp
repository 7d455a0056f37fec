// The mail dialogs and the date picker under Wine on Xvfb, over a recording
// mail library: the calls each dialog makes and in what order, the wait
// popup on the screen during the whole copy and gone after it, the result
// messages, the account rules and the mail state. The language comes from
// TESSEL_UI_LANGUAGE (ctest runs the program once per screenshot language
// under its locale); every dialog leaves a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "device/USBDisk.h"
#include "mailui/CalendarDlg.h"
#include "mailui/MailAccountDlg.h"
#include "mailui/MailCopyDlg.h"
#include "mailui/MailRes.h"
#include "mailui/MailSyncDlg.h"
#include "res/ui/UiRes.h"
#include "ui/GuiTest_win.h"
#include "ui/LoadText.h"

namespace {

int Language() {
  const char* v = std::getenv("TESSEL_UI_LANGUAGE");
  return v ? std::atoi(v) : 0;
}

std::string Tag() {
  switch (Language()) {
    case 1000: return "ja";
    case 1500: return "ko";
    case 4500: return "de";
    case 5000: return "ru";
    default: return "en";
  }
}

std::string ItemText(HWND dlg, int id) {
  char text[512] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

// What the recording library saw.
struct Calls {
  std::vector<std::string> log;
  int result = 1;
  bool popupDuringCopy = false;
  std::string popupText;
} g_calls;

int FakeInit(char drive) {
  g_calls.log.push_back(std::string("init ") + drive);
  return 0;
}
int FakeLogin(char* account) {
  g_calls.log.push_back(std::string("login ") + account);
  return g_calls.result;
}
int FakeLogout() {
  g_calls.log.push_back("logout");
  return 1;
}
int FakeCopy(double from, double to) {
  g_calls.log.push_back("copy " + std::to_string(from) + " " + std::to_string(to));
  const HWND popup = VisibleWindowWith(IDC_WAIT_TEXT);
  g_calls.popupDuringCopy = popup != nullptr;
  if (popup) g_calls.popupText = ItemText(popup, IDC_WAIT_TEXT);
  return g_calls.result;
}
int FakeSync() {
  g_calls.log.push_back("sync");
  return g_calls.result;
}

const MailLibrary kFake{FakeInit, FakeLogin, FakeLogout, FakeCopy, FakeSync};

// Answers every message box that opens (recording its text) from a timer
// of the running modal loop.
struct MessageAnswerer {
  MessageAnswerer() {
    self = this;
    timer = SetTimer(nullptr, 0, 50, &Tick);
  }
  ~MessageAnswerer() {
    KillTimer(nullptr, timer);
    self = nullptr;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!self) return;
    if (HWND box = VisibleWindowWith(IDC_MESSAGE_TEXT); box && box != self->answered) {
      self->answered = box;
      self->texts.push_back(ItemText(box, IDC_MESSAGE_TEXT));
      if (self->texts.size() == 1) Screenshot("mail-message-" + Tag());
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      ShowWindow(box, SW_HIDE);
    }
  }
  static inline MessageAnswerer* self = nullptr;
  std::vector<std::string> texts;
  HWND answered = nullptr;
  UINT_PTR timer = 0;
};

void Click(HWND dlg, int id) {
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

class MailDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    theDisk.SelectedLanguage = Language();
    theDisk.driveLetter = 'Q';
    theDisk.mailState = MAIL_READY;
    g_calls = Calls{};
  }
};

TEST_F(MailDialogs, DirectionTexts) {
  CMailSyncDlg dialog(nullptr, theDisk, kFake);
  DriveModal([&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); },
             [&](HWND dlg) {
               Screenshot("mail-sync-" + Tag());
               EXPECT_EQ(ItemText(dlg, IDC_MAILSYNC_LABEL), LoadText(324));
               Click(dlg, IDCANCEL);
             });
}

TEST_F(MailDialogs, CopyEverythingBehindTheWaitPopup) {
  for (const int result : {1, 0}) {
    g_calls = Calls{};
    g_calls.result = result;
    MessageAnswerer answers;
    CMailCopyDlg dialog(nullptr, theDisk, kFake);
    dialog.closeDelayMs = 200;
    std::string startShown;
    bool editsDisabled = false;
    const INT_PTR r = DriveModal([&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); },
                                 [&](HWND dlg) {
                                   if (result) {
                                     Screenshot("mail-copy-" + Tag());
                                     SendDlgItemMessageA(dlg, IDC_MAILCOPY_PERIOD, BM_CLICK, 0, 0);
                                     PumpFor(300);
                                     Screenshot("mail-copy-period-" + Tag());
                                     SendDlgItemMessageA(dlg, IDC_MAILCOPY_ALL, BM_CLICK, 0, 0);
                                     PumpFor(200);
                                   }
                                   startShown = ItemText(dlg, IDC_MAILCOPY_START);
                                   editsDisabled = !IsWindowEnabled(GetDlgItem(dlg, IDC_MAILCOPY_START));
                                   Click(dlg, IDOK);
                                 });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(startShown, FormatMailDate({double(TodayOnThisPc()), true}));
    EXPECT_TRUE(editsDisabled);
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"init Q", "copy 0.000000 1.000000"}));
    EXPECT_TRUE(g_calls.popupDuringCopy);
    EXPECT_EQ(g_calls.popupText, "Synchronizing mail box. Please wait a few minutes.\n ");
    EXPECT_EQ(VisibleWindowWith(IDC_WAIT_TEXT), nullptr);
    EXPECT_EQ(dialog.m_pWaitDlg, nullptr);
    EXPECT_EQ(answers.texts, std::vector<std::string>{LoadText(result ? 222 : 223)});
  }
}

TEST_F(MailDialogs, CalendarHandsBackTodayAndAPickedDay) {
  CCalendarDlg picker;
  ASSERT_EQ(DriveModal([&] { return picker.DoModal(); }, [&] { return picker.Handle(); },
                       [&](HWND dlg) {
                         Screenshot("mail-calendar-" + Tag());
                         Click(dlg, IDOK);
                       }),
            IDOK);
  EXPECT_EQ(picker.m_nPickedDay, picker.m_nToday);
  EXPECT_EQ(picker.m_nToday, TodayOnThisPc());

  CCalendarDlg later;
  DriveModal([&] { return later.DoModal(); }, [&] { return later.Handle(); },
             [&](HWND dlg) {
               SYSTEMTIME st{};
               st.wYear = 2008;
               st.wMonth = 1;
               st.wDay = 1;
               SendDlgItemMessageA(dlg, IDC_CALENDAR_MONTH, MCM_SETCURSEL, 0,
                                   reinterpret_cast<LPARAM>(&st));
               Click(dlg, IDOK);
             });
  EXPECT_EQ(later.m_nPickedDay, 39448);
}

TEST_F(MailDialogs, AccountsOwnOtherAndNone) {
  const std::filesystem::path data =
      std::filesystem::current_path() / ("mail-accounts-" + Tag());
  std::filesystem::remove_all(data);
  char computer[64] = {}, user[64] = {};
  DWORD size = sizeof computer;
  GetComputerNameA(computer, &size);
  size = sizeof user;
  GetUserNameA(user, &size);
  const std::string own = OwnAccountName(computer, user);
  std::filesystem::create_directories(data / own);
  std::filesystem::create_directories(data / "AAA-other");
  std::filesystem::create_directories(data / ".hidden");
  std::ofstream(data / "A-file.txt") << "not a folder";

  const auto run = [&](const std::string& folder, int line, std::vector<std::string>* lines,
                       bool shot) {
    MessageAnswerer answers;
    CMailAccountDlg dialog(nullptr, theDisk, kFake);
    dialog.dataFolder = folder;
    DriveModal([&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); },
               [&](HWND dlg) {
                 if (shot) Screenshot("mail-account-" + Tag());
                 const HWND list = GetDlgItem(dlg, IDC_MAILACCOUNT_LIST);
                 const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
                 for (int i = 0; lines && i < n; ++i) {
                   char text[256] = {};
                   SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                   lines->push_back(text);
                 }
                 if (line >= 0) SendMessageA(list, LB_SETCURSEL, line, 0);
                 Click(dlg, IDOK);
               });
    return answers.texts;
  };
  const std::string folder = data.string() + "\\";
  std::vector<std::string> lines;
  EXPECT_EQ(run(folder, 0, &lines, true), std::vector<std::string>{LoadText(226)});
  EXPECT_EQ(lines, (std::vector<std::string>{"AAA-other", own}));
  EXPECT_EQ(theDisk.mailState, MAIL_LOGGED_IN);
  theDisk.mailState = MAIL_READY;
  EXPECT_EQ(run(folder, 1, nullptr, false), std::vector<std::string>{LoadText(224)});
  EXPECT_EQ(theDisk.mailState, MAIL_READY);
  g_calls.result = 0;
  EXPECT_EQ(run(folder, 0, nullptr, false), std::vector<std::string>{LoadText(227)});
  EXPECT_EQ(theDisk.mailState, MAIL_READY);
  EXPECT_EQ(run(folder, 1, nullptr, false), std::vector<std::string>{LoadText(225)});
  EXPECT_EQ(g_calls.log, (std::vector<std::string>{"init Q", "login AAA-other", "init Q", "sync",
                                                   "init Q", "login AAA-other", "init Q", "sync"}));
  g_calls.log.clear();
  EXPECT_EQ(run((data / "none").string() + "\\", -1, nullptr, false),
            std::vector<std::string>{LoadText(228)});
  EXPECT_EQ(g_calls.log, std::vector<std::string>{"init Q"});
  std::filesystem::remove_all(data);
}

}  // namespace
