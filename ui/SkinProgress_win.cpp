#include "ui/SkinProgress_win.h"

#include "ui/BufferedPaint_win.h"

#include "ui/Region_win.h"
#include "ui/SkinDialog_win.h"

CProgressBar g_waitProgress;

CSkinProgress::CSkinProgress() : barColour_(GetSysColor(COLOR_HIGHLIGHT)) {
  Rebuild();
}

void CSkinProgress::OnSubclassed() {
  Invalidate();
}

void CSkinProgress::SetBarColour(COLORREF colour) {
  barColour_ = colour;
  Rebuild();
  if (Handle()) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void CSkinProgress::Rebuild() {
  shades_ =
      MakeProgressShades(barColour_, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNSHADOW));
  const Colour colours[8] = {shades_.light1,       shades_.light2, shades_.bar,
                             shades_.dark1,        shades_.dark2,  shades_.darkShadow,
                             shades_.middleShadow, shades_.shadow};
  for (int i = 0; i < 8; ++i) pens_[i].Reset(CreatePen(PS_SOLID, 1, colours[i]));
}

bool CSkinProgress::ProcessMessage(CMsg& m) {
  static const CMessageMap<CSkinProgress> map{
      OnMessage(WM_ERASEBKGND, &CSkinProgress::OnEraseBackground),
      OnMessage(WM_PAINT, &CSkinProgress::OnPaint),
      OnMessage(WM_SYSCOLORCHANGE, &CSkinProgress::OnSysColorChange),
  };
  return map.Dispatch(this, m) || CWnd::ProcessMessage(m);
}

LRESULT CSkinProgress::OnEraseBackground(WPARAM, LPARAM) {
  return TRUE;  // the paint covers the whole client area
}

LRESULT CSkinProgress::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Handle(), &ps);
  RECT rc;
  GetClientRect(Handle(), &rc);
  PaintBuffered(dc, rc, [&](HDC mem) { Paint(mem, rc); });
  EndPaint(Handle(), &ps);
  return 0;
}

LRESULT CSkinProgress::OnSysColorChange(WPARAM, LPARAM) {
  const LRESULT result = Default();
  Rebuild();
  return result;
}

void CSkinProgress::Paint(HDC dc, const RECT& client) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &client, red);
  DeleteObject(red);
  PBRANGE range{};
  SendMessageA(Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  const int pos = int(SendMessageA(Handle(), PBM_GETPOS, 0, 0));
  const bool vertical = GetWindowLongA(Handle(), GWL_STYLE) & PBS_VERTICAL;
  const RunRect fill = ProgressFillRect({client.left, client.top, client.right, client.bottom},
                                        range.iLow, range.iHigh, pos, vertical);
  if (fill.right <= fill.left || fill.bottom <= fill.top) return;
  RECT fr{fill.left, fill.top, fill.right, fill.bottom};
  HBRUSH light3 = CreateSolidBrush(shades_.light3);
  FillRect(dc, &fr, light3);
  DeleteObject(light3);
  const std::vector<TubeStroke> plan = vertical ? VerticalTube(fill) : HorizontalTube(fill);
  HGDIOBJ oldPen = SelectObject(dc, pens_[0].Get());
  for (const TubeStroke& s : plan) {
    const Colour c = ShadeColour(shades_, s.shade);
    if (s.kind == TubeStroke::Pixel) {
      SetPixel(dc, s.points[0].first, s.points[0].second, c);
      continue;
    }
    int pen = 0;
    switch (s.shade) {
      case Shade::Light1:
        pen = 0;
        break;
      case Shade::Light2:
        pen = 1;
        break;
      case Shade::Bar:
        pen = 2;
        break;
      case Shade::Dark1:
        pen = 3;
        break;
      case Shade::Dark2:
        pen = 4;
        break;
      case Shade::MiddleShadow:
        pen = 6;
        break;
      case Shade::Shadow:
        pen = 7;
        break;
    }
    SelectObject(dc, pens_[pen].Get());
    MoveToEx(dc, s.points[0].first, s.points[0].second, nullptr);
    for (size_t i = 1; i < s.points.size(); ++i) LineTo(dc, s.points[i].first, s.points[i].second);
  }
  SelectObject(dc, oldPen);
}

// ---------------------------------------------------------------------------

bool CSeeThroughSlider::ProcessMessage(CMsg& m) {
  if (m.message == kReflect + WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(m.lParam);
    if (hdr->code == NM_CUSTOMDRAW) {
      m.result = CustomDraw(*reinterpret_cast<NMCUSTOMDRAW*>(m.lParam));
      return true;
    }
  }
  return CWnd::ProcessMessage(m);
}

void CSeeThroughSlider::TakeBackground() {
  HWND parent = GetParent(Handle());
  RECT wr;
  GetWindowRect(Handle(), &wr);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&wr), 2);
  cacheSize_ = {wr.right - wr.left, wr.bottom - wr.top};
  HDC pdc = GetDC(parent);
  backgroundCache_.Reset(CreateCompatibleBitmap(pdc, cacheSize_.cx, cacheSize_.cy));
  HDC mem = CreateCompatibleDC(pdc);
  HGDIOBJ old = SelectObject(mem, backgroundCache_.Get());
  // On a skinned dialog the parent's pixels are its skin: take them from the
  // bitmap, which no control has drawn over yet.
  auto* skinned = dynamic_cast<CSkinDialog*>(CWnd::FromHandle(parent));
  if (skinned && skinned->Skin()) {
    HDC skin = CreateCompatibleDC(pdc);
    HGDIOBJ oldSkin = SelectObject(skin, skinned->Skin());
    BitBlt(mem, 0, 0, cacheSize_.cx, cacheSize_.cy, skin, wr.left, wr.top, SRCCOPY);
    SelectObject(skin, oldSkin);
    DeleteDC(skin);
  } else {
    BitBlt(mem, 0, 0, cacheSize_.cx, cacheSize_.cy, pdc, wr.left, wr.top, SRCCOPY);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(parent, pdc);
}

LRESULT CSeeThroughSlider::CustomDraw(NMCUSTOMDRAW& cd) {
  if (cd.dwDrawStage == CDDS_PREPAINT) {
    // Before the control paints anything of this frame.
    if (!backgroundCache_.Valid()) TakeBackground();
    return CDRF_NOTIFYITEMDRAW;
  }
  if (cd.dwDrawStage != CDDS_ITEMPREPAINT || cd.dwItemSpec != TBCD_CHANNEL) return CDRF_DODEFAULT;
  HDC dc = cd.hdc;
  if (!backgroundCache_.Valid()) TakeBackground();
  // The skin under the whole slider, then a thin sunken groove in place of
  // the grey channel; the system draws the ticks and the thumb over it. (The
  // control's own background at this stage is whatever its buffer held: it
  // erases with the dialog's hollow brush, so nothing of it is kept.)
  HDC cache = CreateCompatibleDC(dc);
  HGDIOBJ oldCache = SelectObject(cache, backgroundCache_.Get());
  BitBlt(dc, 0, 0, cacheSize_.cx, cacheSize_.cy, cache, 0, 0, SRCCOPY);
  SelectObject(cache, oldCache);
  DeleteDC(cache);
  RECT ch = cd.rc;
  DrawEdge(dc, &ch, EDGE_SUNKEN, BF_RECT);
  return CDRF_SKIPDEFAULT;
}

// ---------------------------------------------------------------------------

bool CProgressBar::Attach(HWND bar) {
  if (!bar) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = bar;
  SendMessageA(bar, PBM_SETRANGE32, WPARAM(min_), LPARAM(max_));
  SendMessageA(bar, PBM_SETSTEP, WPARAM(step_), 0);
  SendMessageA(bar, PBM_SETPOS, WPARAM(pos_), 0);
  return true;
}

void CProgressBar::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = nullptr;
}

HWND CProgressBar::Window() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_;
}

// The window is sent its message outside the lock: the bar's thread may be
// the one waiting for the lock.
void CProgressBar::SetRange(int min, int max) {
  HWND w;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    min_ = min, max_ = max;
    w = window_;
  }
  if (w) SendMessageA(w, PBM_SETRANGE32, WPARAM(min), LPARAM(max));
}

void CProgressBar::SetPos(int pos) {
  HWND w;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pos_ = pos;
    w = window_;
  }
  if (w) SendMessageA(w, PBM_SETPOS, WPARAM(pos), 0);
}

void CProgressBar::SetStep(int step) {
  HWND w;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = step;
    w = window_;
  }
  if (w) SendMessageA(w, PBM_SETSTEP, WPARAM(step), 0);
}

void CProgressBar::StepIt() {
  HWND w;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A step past the end wraps to the start, as the control does.
    pos_ += step_;
    if (pos_ > max_) pos_ = min_ + (pos_ - max_);
    w = window_;
  }
  if (w) SendMessageA(w, PBM_STEPIT, 0, 0);
}

int CProgressBar::Pos() const {
  HWND w;
  int pos;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w = window_;
    pos = pos_;
  }
  return w ? int(SendMessageA(w, PBM_GETPOS, 0, 0)) : pos;
}
