// The theme on the screen: the panel skin with its buttons, bar and label,
// the two pixel-scanned notices, and a gallery of the buttons with a
// see-through slider, each kept as a screenshot for review.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "res/ui/UiRes.h"
#include "ui/GuiTest_win.h"
#include "ui/Region_win.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"
#include "ui/SkinLabel_win.h"
#include "ui/SkinProgress_win.h"

namespace {

class CPanelLikeDlg : public CSkinDialog {
 public:
  CPanelLikeDlg() : CSkinDialog(9002, nullptr, IDB_SKIN_PANEL, kSkinKey) {}
  CSkinButton options, eject, hidden;
  CSkinProgress bar;
  CSkinLabel label;

 protected:
  bool OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    options.SubclassDlgItem(1, Handle());
    eject.SubclassDlgItem(3, Handle());
    hidden.SubclassDlgItem(4, Handle());
    bar.SubclassDlgItem(157, Handle());
    label.SubclassDlgItem(158, Handle());
    options.SetImage(IDB_BTN_OPTIONS, 0x8F8F7B);
    options.SetSeeThrough();
    for (int i = 0; i < 6; ++i) options.SetStateColour(i, 0x292129);
    options.SetPushOffsetStyle(1);
    options.FitToImage();
    options.SetBorderShown(false);
    for (CSkinButton* b : {&eject, &hidden}) {
      b->SetImage(b == &eject ? IDB_BTN_EJECT : IDB_BTN_HIDDEN, kSkinKey);
      b->SetSeeThrough();
      for (int i : {0, 2, 4}) b->SetStateColour(i, 0x292129);
      b->SetBorderShown(false);
    }
    SendMessageA(bar, PBM_SETRANGE32, 0, 100);
    SendMessageA(bar, PBM_SETPOS, 62, 0);
    bar.SetBarColour(RGB(31, 166, 160));
    label.SetSeeThrough(true);
    label.SetTextColour(RGB(230, 238, 242));
    label.ShowText("3712 MB free");
    return true;
  }
};

TEST(Theme, PanelSkinWithItsControls) {
  CPanelLikeDlg dlg;
  COLORREF behindLabel = 0;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               PumpFor(200);
               Screenshot("theme-panel");
               const CPixels p = CaptureClient(GetDlgItem(h, 158));
               behindLabel = p.At(1, 1);
               EndDialog(h, IDOK);
             });
  // The see-through label shows the dark skin, not a grey fill.
  EXPECT_LT(GetRValue(behindLabel) + GetGValue(behindLabel) + GetBValue(behindLabel), 3 * 90);
}

// A notice window shaped by the pixel scan of its bitmap.
class CNoticeLikeDlg : public CSkinDialog {
 public:
  explicit CNoticeLikeDlg(int bitmap) : CSkinDialog(9003, nullptr, bitmap, kSkinKey) {
    applyRegion_ = false;
  }

 protected:
  bool OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    int w = 0, h = 0;
    BitmapSize(Skin(), w, h);
    SetWindowRgn(Handle(), MakeRegionByPixelScan(Skin(), kSkinKey), TRUE);
    SetWindowPos(Handle(), HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_SHOWWINDOW);
    return true;
  }
};

TEST(Theme, NoticeWindowsCutByThePixelScan) {
  for (int bitmap : {IDB_SKIN_WELCOME, IDB_SKIN_PROMPT}) {
    CNoticeLikeDlg dlg(bitmap);
    bool cornerCut = false;
    DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
               [&](HWND h) {
                 Screenshot(bitmap == IDB_SKIN_WELCOME ? "theme-welcome" : "theme-prompt");
                 HRGN rgn = CreateRectRgn(0, 0, 0, 0);
                 GetWindowRgn(h, rgn);
                 cornerCut = !PtInRegion(rgn, 1, 1);
                 DeleteObject(rgn);
                 EndDialog(h, IDOK);
               });
    EXPECT_TRUE(cornerCut) << bitmap;
  }
}

TEST(Theme, SyncListSkinFitsItsTemplate) {
  CSkinDialog dlg(9005, nullptr, IDB_SKIN_SYNCLIST, 0xFF9696);
  RECT wr{};
  bool corners[4] = {true, true, true, true};
  bool middle = false;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               Screenshot("theme-synclist");
               GetWindowRect(h, &wr);
               const int w = wr.right - wr.left, hh = wr.bottom - wr.top;
               HRGN rgn = CreateRectRgn(0, 0, 0, 0);
               GetWindowRgn(h, rgn);
               corners[0] = PtInRegion(rgn, 1, 1);
               corners[1] = PtInRegion(rgn, w - 2, 1);
               corners[2] = PtInRegion(rgn, 1, hh - 2);
               corners[3] = PtInRegion(rgn, w - 2, hh - 2);
               middle = PtInRegion(rgn, w / 2, hh / 2);
               DeleteObject(rgn);
               EndDialog(h, IDOK);
             });
  // Its four corners are rounded by the key colour, the body is kept.
  for (bool c : corners) EXPECT_FALSE(c);
  EXPECT_TRUE(middle);
}

class CGalleryDlg : public CSkinDialog {
 public:
  CGalleryDlg() : CSkinDialog(9004, nullptr, IDB_SKIN_DIALOG, kSkinKey) {}
  std::vector<std::unique_ptr<CSkinButton>> buttons;
  CSeeThroughSlider slider;
  CSkinProgress vertical;

 protected:
  bool OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    const std::pair<int, int> images[] = {
        {310, IDB_BTN_OK},         {311, IDB_BTN_NEWPASSWORD}, {312, IDB_BTN_RESIZE},
        {313, IDB_BTN_FONT},       {314, IDB_BTN_ENCRYPT},     {315, IDB_BTN_DECRYPT},
        {316, IDB_BTN_FILES},      {317, IDB_BTN_RUN},         {318, IDB_BTN_FOLDER_PC},
        {319, IDB_BTN_FOLDER_USB}, {320, IDB_BTN_HELP},        {321, IDB_BTN_TO_USB},
        {322, IDB_BTN_TO_PC},      {323, IDB_BTN_SYNC},        {IDOK, IDB_BTN_CLOSE_ROUND},
        {IDCANCEL, IDB_BTN_CLOSE},
    };
    for (auto [id, image] : images) {
      buttons.push_back(std::make_unique<CSkinButton>());
      buttons.back()->SubclassDlgItem(id, Handle());
      buttons.back()->SetImage(image, kSkinKey);
    }
    slider.SubclassDlgItem(300, Handle());
    SendDlgItemMessageA(Handle(), 300, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendDlgItemMessageA(Handle(), 300, TBM_SETPOS, TRUE, 4);
    vertical.SubclassDlgItem(330, Handle());
    SendDlgItemMessageA(Handle(), 330, PBM_SETPOS, 70, 0);
    vertical.SetBarColour(RGB(31, 166, 160));
    return true;
  }
};

TEST(Theme, ButtonGalleryAndSeeThroughSlider) {
  CGalleryDlg dlg;
  COLORREF sliderCorner = 0, skinThere = 0;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               PumpFor(200);
               Screenshot("theme-gallery");
               HWND s = GetDlgItem(h, 300);
               sliderCorner = CaptureClient(s).At(1, 1);
               RECT r;
               GetWindowRect(s, &r);
               MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
               // The skin's own pixel there, from the bitmap.
               HDC mem = CreateCompatibleDC(nullptr);
               HGDIOBJ old = SelectObject(mem, dlg.Skin());
               skinThere = GetPixel(mem, r.left + 1, r.top + 1);
               SelectObject(mem, old);
               DeleteDC(mem);
               EndDialog(h, IDOK);
             });
  // Over the dark title strip the slider shows the skin, not a grey face.
  EXPECT_NE(sliderCorner, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(sliderCorner, skinThere);
}

}  // namespace
