// The message box and the wait popup under Wine on Xvfb, driven through
// window messages. The language of the texts comes from TESSEL_UI_LANGUAGE
// (an offset; ctest runs this program once per screenshot language, under
// that language's locale), and every dialog leaves a screenshot.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "device/USBDisk.h"
#include "res/ui/UiRes.h"
#include "ui/FlowUi_win.h"
#include "ui/FormatDlg.h"
#include "ui/GuiTest_win.h"
#include "ui/LoadText.h"
#include "ui/MessageDlg.h"
#include "ui/SkinProgress_win.h"

namespace {

int Language() {
  const char* v = std::getenv("TESSEL_UI_LANGUAGE");
  return v ? std::atoi(v) : 0;
}

std::string LanguageTag() {
  switch (Language()) {
    case 0:
      return "en";
    case 1000:
      return "ja";
    case 4500:
      return "de";
    case 5000:
      return "ru";
    default:
      return std::to_string(Language());
  }
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override { theDisk.SelectedLanguage = Language(); }
};

HWND FindPopup(const char* title = nullptr) {
  // The test's own popups: the top-level windows of this thread's dialogs.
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
  (void)title;
  return found;
}

std::string Text(int number) {
  std::string t = LoadText(number);
  return t.empty() ? "text " + std::to_string(number) : t;
}

TEST_F(Dialogs, MessageBoxKindsButtonsAndAnswers) {
  struct Case {
    const char* name;
    MessageKind kind;
    int text;
    const char* action;  // "ok", "second", "background", "escape"
    int want;
    bool secondShown;
  };
  const Case cases[] = {
      {"failure", MSG_FAILURE, 201, "ok", IDOK, false},
      {"success", MSG_SUCCESS, 212, "background", IDCANCEL, false},
      {"question", MSG_QUESTION, 234, "second", IDCANCEL, true},
      {"question-ok", MSG_QUESTION, 204, "ok", IDOK, true},
      {"question-escape", MSG_QUESTION, 233, "escape", IDCANCEL, true},
  };
  for (const Case& c : cases) {
    CMessageDlg dlg;
    dlg.kind = c.kind;
    dlg.text = Text(c.text);
    bool secondVisible = !c.secondShown, okVisible = false, regionSet = true;
    LRESULT hit = 0;
    COLORREF okCorner = 0, besideOk = 1;
    const INT_PTR r = DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
                                 [&](HWND h) {
                                   okVisible = IsWindowVisible(GetDlgItem(h, IDOK));
                                   secondVisible = IsWindowVisible(GetDlgItem(h, IDCANCEL));
                                   HRGN rgn = CreateRectRgn(0, 0, 0, 0);
                                   regionSet = GetWindowRgn(h, rgn) != ERROR;
                                   DeleteObject(rgn);
                                   // The OK button shows the skin around its image.
                                   HWND ok = GetDlgItem(h, IDOK);
                                   RECT br;
                                   GetWindowRect(ok, &br);
                                   MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&br), 2);
                                   okCorner = CaptureClient(ok).At(1, 1);
                                   besideOk = CaptureClient(h).At(br.left - 1, br.top + 1);
                                   RECT wr;
                                   GetWindowRect(h, &wr);
                                   hit = SendMessageA(h, WM_NCHITTEST, 0,
                                                      MAKELPARAM(wr.left + 150, wr.top + 100));
                                   const std::string name = c.name;
                                   if (name.find('-') == std::string::npos)
                                     Screenshot("message-" + name + "-" + LanguageTag());
                                   const std::string a = c.action;
                                   if (a == "ok") SendDlgItemMessageA(h, IDOK, BM_CLICK, 0, 0);
                                   if (a == "second")
                                     SendDlgItemMessageA(h, IDCANCEL, BM_CLICK, 0, 0);
                                   if (a == "background") ClickAt(h, 150, 100);
                                   if (a == "escape") {
                                     HWND focus = GetFocus();
                                     PostMessageA(focus ? focus : h, WM_KEYDOWN, VK_ESCAPE, 0);
                                   }
                                 });
    EXPECT_EQ(r, c.want) << c.name;
    EXPECT_TRUE(okVisible) << c.name;
    EXPECT_EQ(secondVisible, c.secondShown) << c.name;
    EXPECT_FALSE(regionSet) << c.name;    // the message box stays rectangular
    EXPECT_NE(hit, HTCAPTION) << c.name;  // and is not dragged
    EXPECT_EQ(okCorner, besideOk) << c.name;
  }
}

TEST_F(Dialogs, WaitPopupStepsOnceASecondUntilClosedFromAnotherThread) {
  g_waitProgress.SetRange(0, 100);
  g_waitProgress.SetStep(10);
  g_waitProgress.SetPos(0);
  CFormatDlg popup;
  popup.stepping = true;
  popup.text = Text(238);
  std::vector<int> seen;
  bool topmost = false, ignoredUserClose = false;
  int liftedBy = 0;
  std::thread closer;
  DriveModal([&] { return popup.DoModal(); }, [&] { return popup.Handle(); },
             [&](HWND h) {
               topmost = GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST;
               RECT wr;
               GetWindowRect(h, &wr);
               liftedBy = (GetSystemMetrics(SM_CYSCREEN) - (wr.bottom - wr.top)) / 2 - wr.top;
               // Neither Escape nor the caption's close box end the popup.
               SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
               SendMessageA(h, WM_COMMAND, IDCANCEL, 0);
               ignoredUserClose = IsWindow(h) != FALSE;
               closer = std::thread([&] {
                 for (int i = 0; i < 3; ++i) {
                   Sleep(1000);
                   seen.push_back(g_waitProgress.Pos());
                 }
                 Screenshot("wait-stepping-" + LanguageTag());
                 Sleep(300);
                 popup.Close();
               });
             },
             20000);
  closer.join();
  EXPECT_TRUE(topmost);
  EXPECT_EQ(liftedBy, CFormatDlg::kSteppingLift);
  EXPECT_TRUE(ignoredUserClose);
  ASSERT_EQ(seen.size(), 3u);
  // Each second one more step; a tick may fall on either side of a sample.
  EXPECT_GE(seen[0], 0);
  EXPECT_LE(seen[0], 20);
  EXPECT_GE(seen[2], seen[0] + 10);
  EXPECT_LE(seen[2], 40);
  EXPECT_EQ(popup.Handle(), nullptr);
}

TEST_F(Dialogs, WorkerThatFinishesBeforeThePopupExistsStillClosesIt) {
  CFormatDlg popup;
  popup.text = Text(238);
  popup.Close();  // the worker was done before the popup ran
  const DWORD start = GetTickCount();
  EXPECT_EQ(popup.DoModal(), IDCANCEL);
  EXPECT_LT(GetTickCount() - start, 5000u);  // it did not wait for a close that had been sent
  // Run by a worker thread while this thread "works" (the mail copy).
  CFormatDlg other;
  other.stepping = true;
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    other.DoModal();
    ran = true;
  });
  Sleep(500);
  other.Close();
  worker.join();
  EXPECT_TRUE(ran);
}

TEST_F(Dialogs, FlowUiRunsWorkBehindThePopupWithItsProgress) {
  CWinFlowUi ui;
  std::vector<std::string> steps;
  int shownPos = -1;
  ui.RunWithWait(Text(238), false, [&](IProgressSink& sink) {
    sink.SetRange(0, 4);
    sink.SetStep(1);
    sink.SetPos(0);
    for (int i = 0; i < 3; ++i) {
      sink.StepIt();
      Sleep(150);
    }
    shownPos = g_waitProgress.Pos();
    steps.push_back("done");
  });
  EXPECT_EQ(steps, std::vector<std::string>{"done"});
  EXPECT_EQ(shownPos, 3);
  const int r = DriveModal([&] { return INT_PTR(ui.ShowMessage(MSG_QUESTION, Text(204))); },
                           [] { return FindPopup(); },
                           [](HWND h) { SendDlgItemMessageA(h, IDOK, BM_CLICK, 0, 0); });
  EXPECT_EQ(r, kIdOk);
}

}  // namespace
