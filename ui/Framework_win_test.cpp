// The dialog framework under Wine: modal and modeless runs, handler tables,
// reflected notifications, data exchange, the skinned dialog base and the
// region built from a bitmap.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "res/ui/UiRes.h"
#include "ui/Dialog_win.h"
#include "ui/GuiTest_win.h"
#include "ui/RegionRuns.h"
#include "ui/Region_win.h"
#include "ui/SkinDialog_win.h"

namespace {

constexpr int kTestDialog = 9001;

// A control that counts the clicks reflected to it.
class CCountingButton : public CWnd {
 public:
  int reflectedClicks = 0;

 protected:
  bool ProcessMessage(CMsg& m) override {
    if (m.message == kReflect + WM_COMMAND && HIWORD(m.wParam) == BN_CLICKED) {
      ++reflectedClicks;
      return true;
    }
    return CWnd::ProcessMessage(m);
  }
};

class CTestDlg : public CDialog {
 public:
  CTestDlg() : CDialog(kTestDialog) {}
  std::string name = "first";
  int tick = 1;
  int choice = 2;
  int number = 42;
  int acts = 0;
  int timers = 0;
  CCountingButton act;

 protected:
  bool OnInitDialog() override {
    HWND combo = Item(102);
    for (const char* s : {"zero", "one", "two", "three"})
      SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(s));
    act.SubclassDlgItem(103, Handle());
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange& dx) override {
    dx.Text(100, name);
    dx.Check(101, tick);
    dx.ComboIndex(102, choice);
    dx.Int(104, number);
  }
  bool ProcessMessage(CMsg& m) override {
    static const CMessageMap<CTestDlg> map{
        OnCommand(103, &CTestDlg::OnAct, BN_CLICKED),
        OnMessage(WM_TIMER, &CTestDlg::OnTimer),
    };
    return map.Dispatch(this, m) || CDialog::ProcessMessage(m);
  }

 private:
  void OnAct() { ++acts; }
  LRESULT OnTimer(WPARAM, LPARAM) {
    ++timers;
    return 0;
  }
};

std::string Text(HWND h) {
  char buf[256] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

TEST(DialogFramework, ModalRunExchangesDataBothWays) {
  CTestDlg dlg;
  std::string shown;
  int shownTick = -1, shownChoice = -1;
  const INT_PTR r = DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
                               [&](HWND h) {
                                 shown = Text(GetDlgItem(h, 100));
                                 shownTick = int(SendDlgItemMessageA(h, 101, BM_GETCHECK, 0, 0));
                                 shownChoice = int(SendDlgItemMessageA(h, 102, CB_GETCURSEL, 0, 0));
                                 SetDlgItemTextA(h, 100, "second");
                                 SendDlgItemMessageA(h, 101, BM_SETCHECK, BST_UNCHECKED, 0);
                                 SendDlgItemMessageA(h, 102, CB_SETCURSEL, 3, 0);
                                 SetDlgItemTextA(h, 104, "-17");
                                 SendMessageA(h, WM_COMMAND, IDOK, 0);
                               });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(shown, "first");
  EXPECT_EQ(shownTick, 1);
  EXPECT_EQ(shownChoice, 2);
  EXPECT_EQ(dlg.name, "second");
  EXPECT_EQ(dlg.tick, 0);
  EXPECT_EQ(dlg.choice, 3);
  EXPECT_EQ(dlg.number, -17);
  EXPECT_EQ(dlg.Handle(), nullptr);  // detached when the window went
}

TEST(DialogFramework, BadNumberKeepsTheDialogOpenAndTheMembers) {
  CTestDlg dlg;
  bool stillOpen = false;
  bool focusOnNumber = false;
  const INT_PTR r = DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
                               [&](HWND h) {
                                 SetDlgItemTextA(h, 100, "changed");
                                 SetDlgItemTextA(h, 104, "12x");
                                 SendMessageA(h, WM_COMMAND, IDOK, 0);
                                 SetDlgItemTextA(h, 104, "99999999999");
                                 SendMessageA(h, WM_COMMAND, IDOK, 0);
                                 stillOpen = IsWindow(h) && IsWindowVisible(h);
                                 focusOnNumber = GetFocus() == GetDlgItem(h, 104);
                                 SendMessageA(h, WM_COMMAND, IDCANCEL, 0);
                               });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(focusOnNumber);
  EXPECT_EQ(dlg.number, 42);
}

TEST(DialogFramework, HandlerTablesAndReflectedNotifications) {
  CTestDlg dlg;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               // A real click: the button notifies the dialog, which reflects it.
               SendDlgItemMessageA(h, 103, BM_CLICK, 0, 0);
               SendMessageA(h, WM_TIMER, 7, 0);
               SendMessageA(h, WM_TIMER, 8, 0);
               EndDialog(h, 5);
             });
  EXPECT_EQ(dlg.act.reflectedClicks, 1);
  EXPECT_EQ(dlg.acts, 1);  // the dialog still gets the click
  EXPECT_EQ(dlg.timers, 2);
}

TEST(DialogFramework, ModelessDialogLivesUntilDestroyed) {
  CTestDlg dlg;
  const size_t before = CDialog::ModelessCount();
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(CDialog::ModelessCount(), before + 1);
  HWND h = dlg.Handle();
  ASSERT_TRUE(IsWindow(h));
  EXPECT_EQ(Text(GetDlgItem(h, 100)), "first");
  MSG msg{};
  msg.hwnd = GetDlgItem(h, 100);
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_TAB;
  EXPECT_TRUE(CDialog::PreTranslate(msg));  // keyboard navigation goes to the dialog
  dlg.EndDialog(IDOK);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CDialog::ModelessCount(), before);
  EXPECT_FALSE(CDialog::PreTranslate(msg));
}

TEST(DialogFramework, MissingTemplateFails) {
  CDialog dlg(4242);
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_FALSE(dlg.Create());
}

// The application object: start-up in InitInstance, then the loop.
class CTestApp : public CWinAppBase {
 public:
  bool runLoop = false;
  bool sawSelf = false;
  std::string line;
  bool InitInstance() override {
    sawSelf = Current() == this && Instance() != nullptr;
    line = CommandLine();
    if (runLoop) PostQuitMessage(7);
    return runLoop;
  }
  int ExitInstance() override { return runLoop ? exitCode_ : 3; }
};

TEST(Application, InitInstanceDecidesBetweenExitAndTheLoop) {
  {
    CTestApp app;
    EXPECT_EQ(RunApplication(app, GetModuleHandleA(nullptr), "-p"), 3);
    EXPECT_TRUE(app.sawSelf);
    EXPECT_EQ(app.line, "-p");
  }
  CTestApp looping;
  looping.runLoop = true;
  EXPECT_EQ(RunApplication(looping, GetModuleHandleA(nullptr), nullptr), 7);
  EXPECT_EQ(CWinAppBase::Current(), &looping);
}

class CSkinTestDlg : public CSkinDialog {
 public:
  CSkinTestDlg() : CSkinDialog(kTestDialog, nullptr, IDB_SKIN_DIALOG, kSkinKey) {}
};

TEST(SkinDialog, ShapedCentredAndDraggedByItsBody) {
  CSkinTestDlg dlg;
  ASSERT_NE(dlg.Skin(), nullptr);
  EXPECT_TRUE(dlg.HasRegion());
  RECT wr{};
  LRESULT hit = 0, hitOnControl = 0;
  int regionKind = ERROR;
  bool cornerIn = true, middleIn = false, pastSkinIn = true;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               Screenshot("skin-dialog-139");
               GetWindowRect(h, &wr);
               hit = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 150, wr.top + 150));
               hitOnControl = SendMessageA(GetDlgItem(h, 100), WM_NCHITTEST, 0,
                                           MAKELPARAM(wr.left + 30, wr.top + 60));
               HRGN rgn = CreateRectRgn(0, 0, 0, 0);
               regionKind = GetWindowRgn(h, rgn);
               cornerIn = PtInRegion(rgn, 0, 0);
               middleIn = PtInRegion(rgn, 180, 150);
               pastSkinIn = PtInRegion(rgn, 365, 150);
               DeleteObject(rgn);
               EndDialog(h, IDOK);
             });
  EXPECT_EQ(hit, HTCAPTION);
  EXPECT_NE(hitOnControl, HTCAPTION);
  EXPECT_NE(regionKind, ERROR);
  EXPECT_FALSE(cornerIn);  // the rounded corner is key green
  EXPECT_TRUE(middleIn);
  EXPECT_FALSE(pastSkinIn);  // the region clips the window to the skin's size
  const int w = wr.right - wr.left, hgt = wr.bottom - wr.top;
  EXPECT_EQ(wr.left, (GetSystemMetrics(SM_CXSCREEN) - w) / 2);
  EXPECT_EQ(wr.top, (GetSystemMetrics(SM_CYSCREEN) - hgt) / 2);
}

// A window larger than the screen (a large dialog font on a small screen)
// is centred with the halves rounded down, so it overhangs both edges alike
// instead of one pixel more on the right and bottom.
class COversizeDlg : public CSkinDialog {
 public:
  COversizeDlg() : CSkinDialog(kTestDialog, nullptr, IDB_SKIN_DIALOG, kSkinKey) {}

 protected:
  bool OnInitDialog() override {
    SetWindowPos(Handle(), nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN) + 1,
                 GetSystemMetrics(SM_CYSCREEN) + 3, SWP_NOMOVE | SWP_NOZORDER);
    return CSkinDialog::OnInitDialog();
  }
};

TEST(SkinDialog, LargerThanTheScreenCentresRoundingDown) {
  COversizeDlg dlg;
  RECT wr{};
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               GetWindowRect(h, &wr);
               EndDialog(h, IDOK);
             });
  ASSERT_EQ(wr.right - wr.left, GetSystemMetrics(SM_CXSCREEN) + 1);
  EXPECT_EQ(wr.left, -1);
  EXPECT_EQ(wr.top, -2);
}

// The common dialog's template (358 x 280 here) on the 340 x 126 wait skin,
// unclipped: the window is larger than its skin, as larger dialog fonts make it.
class CSmallSkinDlg : public CSkinDialog {
 public:
  CSmallSkinDlg() : CSkinDialog(kTestDialog, nullptr, IDB_SKIN_WAIT, 0xFF9696) {
    applyRegion_ = false;
  }
};

TEST(SkinDialog, PartsBeyondTheSkinCarryOnItsEdges) {
  CSmallSkinDlg dlg;
  ASSERT_NE(dlg.Skin(), nullptr);
  int sw = 0, sh = 0;
  ASSERT_TRUE(BitmapSize(dlg.Skin(), sw, sh));
  CPixels shot;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               PumpFor(100);
               shot = CaptureClient(h);
               EndDialog(h, IDOK);
             });
  ASSERT_GT(shot.width, sw + 10);
  ASSERT_GT(shot.height, sh + 10);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, dlg.Skin());
  // Points clear of the template's controls, right of and below the skin.
  const struct {
    int x, y, skinX, skinY;
  } cases[] = {{sw + 5, 60, sw - 1, 60},
               {sw + 5, 110, sw - 1, 110},
               {100, sh + 100, 100, sh - 1},
               {200, shot.height - 2, 200, sh - 1},
               {shot.width - 2, shot.height - 2, sw - 1, sh - 1}};
  for (const auto& c : cases)
    EXPECT_EQ(shot.At(c.x, c.y), GetPixel(mem, c.skinX, c.skinY)) << c.x << "," << c.y;
  SelectObject(mem, old);
  DeleteDC(mem);
}

// A 32-bit DIB section with the pixels `colour(x, y)` (0x00RRGGBB).
HBITMAP MakeDib(int w, int h, const std::function<uint32_t(int, int)>& colour) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<uint32_t*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y * w + x] = colour(x, y);
  return bmp;
}

TEST(MakeRegionFromBitmap, MatchesThePixelsThatAreNotKeyColoured) {
  // 120 x 60: a checkerboard of salmon and blue-violet columns on the left
  // (3600 runs, more than one batch), key-coloured bottom row.
  const int w = 120, h = 60;
  auto colour = [](int x, int y) -> uint32_t {
    if (y == h - 1) return 0xFF9696;  // r 255, g 150, b 150: cut by key 0xFF9696
    if (x < 120 && (x + y) % 2 == 0) return 0xFF9696;
    return 0x9696FF;  // r 150, g 150, b 255: kept
  };
  HBITMAP bmp = MakeDib(w, h, colour);
  ASSERT_NE(bmp, nullptr);
  HRGN rgn = MakeRegionFromBitmap(bmp, 0xFF9696, false);
  ASSERT_NE(rgn, nullptr);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool keep = colour(x, y) != 0xFF9696;
      if (bool(PtInRegion(rgn, x, y)) != keep) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(PtInRegion(rgn, w, 0));
  DeleteObject(rgn);

  // Without key pixels: exactly the bitmap's rectangle.
  HBITMAP plain = MakeDib(30, 20, [](int, int) { return 0x123456u; });
  HRGN whole = MakeRegionFromBitmap(plain, kSkinKey, false);
  RECT box{};
  EXPECT_EQ(GetRgnBox(whole, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 20);
  DeleteObject(whole);
  EXPECT_EQ(MakeRegionFromBitmap(nullptr, kSkinKey, false), nullptr);
  DeleteObject(plain);
  DeleteObject(bmp);
}

TEST(MakeRegionByPixelScan, CutsOnlyTheExactKey) {
  HBITMAP bmp = MakeDib(10, 4, [](int x, int) -> uint32_t {
    return x < 3 ? 0x00FF00 : (x == 3 ? 0x00FE00 : 0x334455);
  });
  HRGN rgn = MakeRegionByPixelScan(bmp, 0x00FF00);
  ASSERT_NE(rgn, nullptr);
  EXPECT_FALSE(PtInRegion(rgn, 2, 1));
  EXPECT_TRUE(PtInRegion(rgn, 3, 1));
  EXPECT_TRUE(PtInRegion(rgn, 9, 3));
  EXPECT_FALSE(PtInRegion(rgn, 10, 3));
  DeleteObject(rgn);
  DeleteObject(bmp);
}

}  // namespace
