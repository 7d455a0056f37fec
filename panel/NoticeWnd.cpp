#include "panel/NoticeWnd.h"

#include "ui/Region_win.h"

CNoticeWnd::CNoticeWnd(int templateId, HWND owner, int bitmapId)
    : CSkinDialog(templateId, owner, bitmapId, kSkinKey) {
  // Shaped by the exact key colour, pixel by pixel, once the window has its size.
  applyRegion_ = false;
  dragByBody_ = false;
  placement_ = SkinPlacement::Template;
}

bool CNoticeWnd::ProcessMessage(CMsg& m) {
  static const CMessageMap<CNoticeWnd> map{
      OnMessage(WM_SIZE, &CNoticeWnd::OnSize),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

bool CNoticeWnd::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  // The window takes the skin's size, whatever the template's font makes it.
  int w = 0, h = 0;
  if (Skin() && BitmapSize(Skin(), w, h))
    SetWindowPos(Handle(), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (!shaped_) Shape();
  // Topmost, one pixel above and left of the centre.
  PlaceCentred(true, -1, -1);
  return true;
}

LRESULT CNoticeWnd::OnSize(WPARAM, LPARAM) {
  Default();
  Shape();
  PlaceCentred(true, -1, -1);
  return 0;
}

void CNoticeWnd::Shape() {
  if (!Skin()) return;
  if (HRGN region = MakeRegionByPixelScan(Skin(), kSkinKey)) {
    SetWindowRgn(Handle(), region, TRUE);
    shaped_ = true;
  }
}
