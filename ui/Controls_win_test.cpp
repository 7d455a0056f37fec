// The skinned controls under Wine on Xvfb: button, label and progress bar on
// a skinned test dialog, driven through window messages.
#include <gtest/gtest.h>

#include "res/ui/UiRes.h"
#include "ui/GuiTest_win.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"
#include "ui/SkinLabel_win.h"
#include "ui/SkinProgress_win.h"

namespace {

// Both dialog classes below use this template, so it has to contain the control ids that the tests
// look up: IDOK, 101, 103 and 105. The progress bar takes id 300 because it is made at run time
// beside them.
constexpr int kTestDialog = 9001;

// The test dialog with skinned controls; OK is rejected (stays open) so
// that a click leaves the dialog on the screen.
class CControlsDlg : public CSkinDialog {
 public:
  CControlsDlg() : CSkinDialog(kTestDialog, nullptr, IDB_SKIN_DIALOG, kSkinKey) {}
  CSkinButton ok, act, tick;
  CSkinLabel label;
  std::vector<UINT> notifications;  // codes of button 103 and IDOK, in order
  int okPresses = 0;

 protected:
  // The base call comes first, then each control is subclassed through the dialog's handle, and
  // only then gets its image and hint. Just the OK button has a hint, which is the one whose
  // tooltip window is checked later.
  bool OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    ok.SubclassDlgItem(IDOK, Handle());
    act.SubclassDlgItem(103, Handle());
    tick.SubclassDlgItem(101, Handle());
    label.SubclassDlgItem(105, Handle());
    ok.SetImage(IDB_BTN_OK, kSkinKey);
    ok.SetHint("OK");
    act.SetImage(IDB_BTN_RUN, kSkinKey);
    return true;
  }
  // The base version is not called, so pressing OK does not end the modal loop. Each test
  // therefore has to call EndDialog as its last step.
  void OnOK() override { ++okPresses; }  // an input was "rejected"
  // The code is recorded before the base class handles the message, so the list keeps the order of
  // arrival even if the handling leads to further commands. Passing the message on keeps the
  // normal routing, including the one to OnOK.
  bool ProcessMessage(CMsg& m) override {
    if (m.message == WM_COMMAND && (LOWORD(m.wParam) == 103 || LOWORD(m.wParam) == IDOK))
      notifications.push_back(HIWORD(m.wParam));
    return CSkinDialog::ProcessMessage(m);
  }
};

// The low style bits hold the kind of button. The mask removes the window flags and higher button
// flags, so an owner-drawn button compares equal to BS_OWNERDRAW.
LONG ButtonType(HWND h) {
  return GetWindowLongA(h, GWL_STYLE) & 0x1F;
}

// BS_OWNERDRAW and BS_DEFPUSHBUTTON share the same type bits, so an owner-drawn button cannot show
// in its style that it is the default. That has to come from IsDefault and the answer to
// WM_GETDLGCODE.
TEST(SkinButton, DefaultButtonAnswersAsDefaultAndLooksNormalAfterAClick) {
  CControlsDlg dlg;
  LRESULT okCode = 0, actCode = 0;
  bool okDefault = false;
  LONG okType = -1;
  CPixels before, after;
  // A value of -1 has every bit set, BST_PUSHED included, so the check fails if the steps never
  // ran.
  LRESULT stateAfter = -1;
  // The steps work on the live dialog and leave their results in locals captured by reference. The
  // expectations run after the modal loop has ended, when the windows can no longer be asked.
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               HWND okWnd = GetDlgItem(h, IDOK);
               okDefault = dlg.ok.IsDefault();
               okType = ButtonType(okWnd);
               okCode = SendMessageA(okWnd, WM_GETDLGCODE, 0, 0);
               actCode = SendMessageA(GetDlgItem(h, 103), WM_GETDLGCODE, 0, 0);
               // Pending paint messages are handled first, so that the reference picture shows the
               // finished button.
               PumpFor(100);
               before = CaptureClient(okWnd);
               ClickAt(okWnd, 5, 5);
               PumpFor(150);
               stateAfter = SendMessageA(okWnd, BM_GETSTATE, 0, 0);
               after = CaptureClient(okWnd);
               Screenshot("skin-button-after-click");
               EndDialog(h, IDCANCEL);
             });
  EXPECT_TRUE(okDefault);
  EXPECT_EQ(okType, BS_OWNERDRAW);
  EXPECT_TRUE(okCode & DLGC_DEFPUSHBUTTON);
  EXPECT_FALSE(actCode & DLGC_DEFPUSHBUTTON);
  // This flag marks an ordinary push button, which the dialog manager may turn into the default
  // one. A button should report one of the two flags, not both.
  EXPECT_TRUE(actCode & DLGC_UNDEFPUSHBUTTON);
  EXPECT_EQ(dlg.okPresses, 1);
  EXPECT_FALSE(stateAfter & BST_PUSHED);
  ASSERT_GT(before.width, 0);
  // Apart from the focus, which the click moved to the button, the look is
  // the one before the click: no pressed image remains.
  int differing = 0;
  for (size_t i = 0; i < before.px.size(); ++i) differing += before.px[i] != after.px[i];
  EXPECT_EQ(differing, 0);
}

TEST(SkinButton, OperationsAndClicks) {
  CControlsDlg dlg;
  int colour6 = 0, colour5 = -1, missingImage = 0;
  LRESULT checkAfterClick = -1, checkAfterSet = -1;
  bool tickMode = false;
  std::vector<UINT> codes;
  bool hoveredIn = false, hoveredOut = true, hoveredAgain = false, hoveredAfterDeactivation = true;
  HWND tip = nullptr;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               // The setters report problems through their return value: index 6 is expected to
               // give 3, index 5 is accepted with 0, and the unknown image id 4242 gives 1.
               colour6 = dlg.act.SetStateColour(6, RGB(1, 2, 3));
               colour5 = dlg.act.SetStateColour(5, RGB(1, 2, 3));
               missingImage = dlg.act.SetImage(4242, kSkinKey);
               tip = dlg.ok.Tooltip();

               HWND act = GetDlgItem(h, 103);
               // Codes recorded while the dialog was starting would otherwise be counted with the
               // clicks.
               dlg.notifications.clear();
               // A double-click: press, release, double-click press, release.
               SendMessageA(act, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
               SendMessageA(act, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
               // Marks where the second press begins. If the first click recorded one code, this
               // is 1 and the copy below starts at index 1.
               const size_t afterFirst = dlg.notifications.size();
               SendMessageA(act, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));
               SendMessageA(act, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
               codes.assign(dlg.notifications.begin() + long(afterFirst), dlg.notifications.end());

               tickMode = dlg.tick.IsCheckBoxMode();
               HWND tick = GetDlgItem(h, 101);
               ClickAt(tick, 3, 3);
               checkAfterClick = SendMessageA(tick, BM_GETCHECK, 0, 0);
               // After the mouse has set the check, the message clears it, so both ways of
               // changing the state are seen through BM_GETCHECK.
               SendMessageA(tick, BM_SETCHECK, BST_UNCHECKED, 0);
               checkAfterSet = SendMessageA(tick, BM_GETCHECK, 0, 0);

               // Hover in the flat look: the mouse over the button of the active window.
               SetForegroundWindow(h);
               RECT r;
               GetWindowRect(act, &r);
               // A sent WM_MOUSEMOVE does not move the real pointer. It is placed at the middle of
               // the button as well, so that code asking Windows for the cursor position agrees
               // with the message.
               SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
               SendMessageA(act, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
               hoveredIn = dlg.act.IsHovered();
               // The leave message is sent by hand while the pointer is still over the button, so
               // the result depends on the message and not on timing.
               SendMessageA(act, WM_MOUSELEAVE, 0, 0);
               hoveredOut = dlg.act.IsHovered();
               // Hovered again, then the dialog is deactivated.
               SendMessageA(act, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
               hoveredAgain = dlg.act.IsHovered();
               // This goes to the dialog, and the button gets no leave message from the test. The
               // hover state has to end through the parent's deactivation.
               SendMessageA(h, WM_ACTIVATE, WA_INACTIVE, 0);
               hoveredAfterDeactivation = dlg.act.IsHovered();
               EndDialog(h, IDCANCEL);
             });
  EXPECT_EQ(colour6, 3);
  EXPECT_EQ(colour5, 0);
  EXPECT_EQ(missingImage, 1);
  EXPECT_NE(tip, nullptr);
  // The double-click is one more press: exactly one click, never a
  // double-click notification.
  EXPECT_EQ(codes, std::vector<UINT>{BN_CLICKED});
  EXPECT_TRUE(tickMode);
  EXPECT_EQ(checkAfterClick, BST_CHECKED);
  EXPECT_EQ(checkAfterSet, BST_UNCHECKED);
  EXPECT_TRUE(hoveredIn);
  EXPECT_FALSE(hoveredOut);
  EXPECT_TRUE(hoveredAgain);
  EXPECT_FALSE(hoveredAfterDeactivation);
}

TEST(SkinButton, SeeThroughKeepsItsFirstBackgroundAndDisablingMovesTheFocus) {
  CControlsDlg dlg;
  CPixels first, later;
  bool focusMoved = false;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               HWND act = GetDlgItem(h, 103);
               dlg.act.SetSeeThrough();
               // Forces a paint now, so the button has met its original background before the
               // parent is painted red.
               UpdateWindow(act);
               PumpFor(50);
               first = CaptureClient(act);
               // The parent changes under the button; the button keeps its copy.
               RECT r;
               GetWindowRect(act, &r);
               // GetWindowRect gives screen coordinates, while the dialog's DC draws in client
               // coordinates. The count of 2 converts both corners of the rectangle.
               MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
               HDC dc = GetDC(h);
               HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
               FillRect(dc, &r, red);
               DeleteObject(red);
               ReleaseDC(h, dc);
               // Without a new paint the second capture would prove nothing, as the button would
               // not have drawn itself over the changed parent.
               InvalidateRect(act, nullptr, FALSE);
               UpdateWindow(act);
               PumpFor(50);
               later = CaptureClient(act);
               SetFocus(act);
               EnableWindow(act, FALSE);
               // The null test matters: losing the focus to no window would also differ from the
               // button, but would leave the keyboard without a target.
               focusMoved = GetFocus() != act && GetFocus() != nullptr;
               EndDialog(h, IDCANCEL);
             });
  ASSERT_GT(first.width, 0);
  EXPECT_TRUE(first == later);
  EXPECT_TRUE(focusMoved);
}

TEST(SkinLabel, ShorterTextLeavesNoRemainsAndTypefaceKeepsTheSize) {
  CControlsDlg dlg;
  CPixels shortOnly, longThenShort;
  LOGFONTA beforeFace{}, afterFace{};
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               dlg.label.SetSeeThrough(true);
               dlg.label.SetTextColour(RGB(20, 90, 90));
               dlg.label.ShowText("ab");
               PumpFor(100);
               shortOnly = CaptureClient(GetDlgItem(h, 105));
               dlg.label.ShowText("a much longer text");
               // The long text must really reach the screen before it is replaced, or there would
               // be no remains to look for.
               PumpFor(100);
               dlg.label.ShowText("ab");
               PumpFor(100);
               longThenShort = CaptureClient(GetDlgItem(h, 105));
               beforeFace = dlg.label.LogFont();
               dlg.label.SetTypeface("Arial", ANSI_CHARSET);
               afterFace = dlg.label.LogFont();
               EndDialog(h, IDCANCEL);
             });
  ASSERT_GT(shortOnly.width, 0);
  EXPECT_TRUE(shortOnly == longThenShort);
  EXPECT_STREQ(afterFace.lfFaceName, "Arial");
  // SetTypeface is given only a face name and a character set, so height and weight must be
  // carried over from the font in use.
  EXPECT_EQ(afterFace.lfHeight, beforeFace.lfHeight);
  EXPECT_EQ(afterFace.lfWeight, beforeFace.lfWeight);
}

// A dialog with one skinned progress bar made at run time.
class CBarDlg : public CSkinDialog {
 public:
  explicit CBarDlg(DWORD style)
      : CSkinDialog(kTestDialog, nullptr, IDB_SKIN_DIALOG, kSkinKey), style_(style) {}
  CSkinProgress bar;
  HWND barWnd = nullptr;

 protected:
  bool OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    // The bar is 128 by 14 pixels when horizontal and 16 by 64 when vertical. For a child window
    // the menu argument carries the control id.
    barWnd = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | style_, 20, 200,
                             style_ & PBS_VERTICAL ? 16 : 128, style_ & PBS_VERTICAL ? 64 : 14,
                             Handle(), HMENU(300), UiInstance(), nullptr);
    bar.Subclass(barWnd);
    bar.SetBarColour(RGB(31, 166, 160));
    return true;
  }

 private:
  DWORD style_;
};

TEST(SkinProgress, FillsItsShareOfTheTrackOverRed) {
  struct Case {
    int pos;
    int filled;  // width of the non-red part
  };
  // Half of 0..128 fills 64 of 128 columns; the tube's two shadow columns
  // lie just past the filled part, inside the track unless it is full.
  const Case cases[] = {{0, 0}, {64, 64 + 2}, {128, 128}, {32, 32 + 2}};
  CBarDlg dlg(0);
  std::vector<int> got;
  COLORREF middleColour = 0;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               // The range equals the bar's width in pixels, so one position step is one column
               // and the expected widths need no rounding.
               SendMessageA(dlg.barWnd, PBM_SETRANGE32, 0, 128);
               for (const Case& c : cases) {
                 SendMessageA(dlg.barWnd, PBM_SETPOS, WPARAM(c.pos), 0);
                 UpdateWindow(dlg.barWnd);
                 PumpFor(50);
                 const CPixels p = CaptureClient(dlg.barWnd);
                 // Counts columns from the left at half height up to the first pure red one. The
                 // width bound ends the scan for the full bar, which has no red left and gives
                 // 128.
                 int filled = 0;
                 while (filled < p.width && p.At(filled, p.height / 2) != RGB(255, 0, 0)) ++filled;
                 got.push_back(filled);
                 if (c.pos == 64) {
                   // Column 30 lies well inside the 64 filled columns, clear of the end of the
                   // tube.
                   middleColour = p.At(30, p.height / 2);
                   Screenshot("skin-progress-half");
                 }
               }
               EndDialog(h, IDCANCEL);
             });
  // An assertion rather than an expectation, because the loop below uses the same index for both
  // lists.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].filled) << cases[i].pos;
  EXPECT_NE(middleColour, RGB(255, 0, 0));
  // A channel of 220 stays 220 in the lighter shades.
  CSkinProgress shades;
  // This bar is not attached to a window; its shades follow from the colour alone.
  shades.SetBarColour(RGB(0, 220, 0));
  EXPECT_EQ(GetGValue(shades.Shades().light1), 220);
}

TEST(SkinProgress, VerticalBarGrowsFromTheBottom) {
  CBarDlg dlg(PBS_VERTICAL);
  int redRows = -1;
  DriveModal([&] { return dlg.DoModal(); }, [&] { return dlg.Handle(); },
             [&](HWND h) {
               SendMessageA(dlg.barWnd, PBM_SETRANGE32, 0, 100);
               SendMessageA(dlg.barWnd, PBM_SETPOS, 25, 0);
               UpdateWindow(dlg.barWnd);
               PumpFor(50);
               const CPixels p = CaptureClient(dlg.barWnd);
               // Scans down from the top. Position 25 of 100 fills 16 of the 64 rows; a bar
               // growing from the top would meet its filled part at once and leave the count near
               // 0.
               redRows = 0;
               while (redRows < p.height && p.At(p.width / 2, redRows) == RGB(255, 0, 0)) ++redRows;
               EndDialog(h, IDCANCEL);
             });
  // 64 rows, a quarter filled: 48 red rows on top (the shadow lines of the
  // tube's top end sit just above the filled part).
  EXPECT_GE(redRows, 46);
  // With 48 unfilled rows, the count is 46 if two shadow lines cover the lowest of them and 48 if
  // none does.
  EXPECT_LE(redRows, 48);
}

}  // namespace
