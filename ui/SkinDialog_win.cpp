#include "ui/SkinDialog_win.h"

#include "device/USBDisk.h"
#include "ui/Region_win.h"
#include "ui/SkinButton_win.h"

HBITMAP LoadSkinBitmap(int id) {
  return static_cast<HBITMAP>(
      LoadImageA(UiInstance(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

HFONT CreateJapaneseFont() {
  LOGFONTA lf{};
  lf.lfHeight = 0;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfPitchAndFamily = FF_SWISS;
  return CreateFontIndirectA(&lf);
}

CSkinDialog::CSkinDialog(int templateId, HWND owner, int bitmapId, COLORREF keyColour)
    : CDialog(templateId, owner),
      hollow_(static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH))),
      languageOffset_(theDisk.SelectedLanguage) {
  if (bitmapId) skin_.Reset(LoadSkinBitmap(bitmapId));
  if (skin_.Valid()) region_.Reset(MakeRegionFromBitmap(skin_.Get(), keyColour, false));
}

bool CSkinDialog::OnInitDialog() {
  languageOffset_ = theDisk.SelectedLanguage;  // windows opened later use a newer choice
  const bool focusDefault = CDialog::OnInitDialog();
  if (applyRegion_ && region_.Valid()) {
    // The window owns the region from here on.
    SetWindowRgn(Handle(), region_.Release(), TRUE);
  }
  switch (placement_) {
    case SkinPlacement::Centre:
      PlaceCentred(theDisk.AlwaysOnTop != 0);
      break;
    case SkinPlacement::CentreTopmost:
      PlaceCentred(true);
      break;
    case SkinPlacement::Template:
      break;
  }
  return focusDefault;
}

void CSkinDialog::PlaceCentred(bool topmost, int dx, int dy) {
  RECT rc;
  GetWindowRect(Handle(), &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // Halves rounded down: a window larger than the screen overhangs both
  // edges alike (division alone would round toward zero).
  auto half = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
  const int x = half(GetSystemMetrics(SM_CXSCREEN) - w) + dx;
  const int y = half(GetSystemMetrics(SM_CYSCREEN) - h) + dy;
  SetWindowPos(Handle(), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, x, y, 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING);
}

void CSkinDialog::ApplyJapaneseFont(std::initializer_list<int> ids) {
  if (languageOffset_ != kJapaneseOffset) return;
  if (!japaneseFont_.Valid()) japaneseFont_.Reset(CreateJapaneseFont());
  for (int id : ids) {
    if (HWND item = Item(id)) SendMessageA(item, WM_SETFONT, WPARAM(japaneseFont_.Get()), FALSE);
  }
}

bool CSkinDialog::ProcessMessage(CMsg& m) {
  static const CMessageMap<CSkinDialog> map{
      ::OnMessage(WM_ERASEBKGND, &CSkinDialog::OnEraseBkgnd),
      ::OnMessage(WM_CTLCOLORSTATIC, &CSkinDialog::OnCtlColorStatic),
      ::OnMessage(WM_NCHITTEST, &CSkinDialog::OnNcHitTest),
      ::OnMessage(WM_ACTIVATE, &CSkinDialog::OnActivate),
  };
  return map.Dispatch(this, m) || CDialog::ProcessMessage(m);
}

LRESULT CSkinDialog::OnEraseBkgnd(WPARAM wp, LPARAM) {
  int w = 0, h = 0;
  if (!skin_.Valid() || !BitmapSize(skin_.Get(), w, h)) return Default();
  HDC dc = reinterpret_cast<HDC>(wp);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, skin_.Get());
  BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  // A template that comes out larger than its skin (larger dialog fonts or
  // resolutions) would leave the rest unpainted where no region clips it:
  // the skin's last column and row carry on to the edges.
  RECT client;
  GetClientRect(Handle(), &client);
  const int cw = client.right, ch = client.bottom;
  if (cw > w) StretchBlt(dc, w, 0, cw - w, h, mem, w - 1, 0, 1, h, SRCCOPY);
  if (ch > h) StretchBlt(dc, 0, h, w, ch - h, mem, 0, h - 1, w, 1, SRCCOPY);
  if (cw > w && ch > h) StretchBlt(dc, w, h, cw - w, ch - h, mem, w - 1, h - 1, 1, 1, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  return TRUE;
}

LRESULT CSkinDialog::OnCtlColorStatic(WPARAM wp, LPARAM) {
  Default();
  SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
  return reinterpret_cast<LRESULT>(hollow_);
}

LRESULT CSkinDialog::OnActivate(WPARAM wp, LPARAM lp) {
  const LRESULT r = Default();
  // Controls never hear of their window's deactivation; the skinned buttons
  // drop their hover look with it.
  if (LOWORD(wp) == WA_INACTIVE) {
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (dynamic_cast<CSkinButton*>(CWnd::FromHandle(child)))
        SendMessageA(child, WM_ACTIVATE, wp, lp);
    }
  }
  return r;
}

LRESULT CSkinDialog::OnNcHitTest(WPARAM, LPARAM) {
  if (!dragByBody_) return Default();
  return HTCAPTION;
}
