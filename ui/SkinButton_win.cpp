#include "ui/SkinButton_win.h"

#include "ui/Dialog_win.h"
#include "ui/Region_win.h"

namespace {

// Button types of the low style bits.
constexpr LONG kTypeBits = 0x1F;

}  // namespace

CSkinButton::CSkinButton() {
  ResetColours();
}

CSkinButton::~CSkinButton() {
  if (tooltip_ && IsWindow(tooltip_)) DestroyWindow(tooltip_);
}

void CSkinButton::ResetColours() {
  for (int i = 0; i < 6; i += 2) colours_[i] = GetSysColor(COLOR_BTNFACE);
  for (int i = 1; i < 6; i += 2) colours_[i] = GetSysColor(COLOR_BTNTEXT);
}

void CSkinButton::OnSubclassed() {
  LONG style = GetWindowLongA(Handle(), GWL_STYLE);
  LONG type = style & kTypeBits;
  if (type == BS_DEFPUSHBUTTON) {
    isDefault_ = true;
    type = BS_PUSHBUTTON;
  }
  if (type != BS_PUSHBUTTON && (type & 0x3)) checkBoxMode_ = true;
  SetWindowLongA(Handle(), GWL_STYLE, (style & ~kTypeBits) | BS_OWNERDRAW);
  Redraw();
}

void CSkinButton::Redraw() {
  if (Handle()) InvalidateRect(Handle(), nullptr, TRUE);
}

int CSkinButton::SetImage(int bitmapId, COLORREF keyColour) {
  mask_.Reset();
  image_.Reset(static_cast<HBITMAP>(
      LoadImageA(UiInstance(), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, 0)));
  keyColour_ = keyColour;
  imageWidth_ = imageHeight_ = 0;
  if (!BitmapSize(image_.Get(), imageWidth_, imageHeight_)) {
    image_.Reset();
    Redraw();
    return 1;
  }
  // The mask has a set bit wherever the image has exactly the key colour;
  // the key pixels of the image turn black, so that drawing ANDs the mask
  // and then ORs the image.
  mask_.Reset(CreateBitmap(imageWidth_, imageHeight_, 1, 1, nullptr));
  HDC imageDc = CreateCompatibleDC(nullptr);
  HDC maskDc = CreateCompatibleDC(nullptr);
  if (!mask_.Valid() || !imageDc || !maskDc) {
    if (imageDc) DeleteDC(imageDc);
    if (maskDc) DeleteDC(maskDc);
    image_.Reset();
    mask_.Reset();
    Redraw();
    return 2;
  }
  HGDIOBJ oldImage = SelectObject(imageDc, image_.Get());
  HGDIOBJ oldMask = SelectObject(maskDc, mask_.Get());
  SetBkColor(imageDc, keyColour);
  BitBlt(maskDc, 0, 0, imageWidth_, imageHeight_, imageDc, 0, 0, SRCCOPY);
  SetBkColor(imageDc, RGB(0, 0, 0));
  SetTextColor(imageDc, RGB(255, 255, 255));
  BitBlt(imageDc, 0, 0, imageWidth_, imageHeight_, maskDc, 0, 0, SRCAND);
  SelectObject(maskDc, oldMask);
  SelectObject(imageDc, oldImage);
  DeleteDC(maskDc);
  DeleteDC(imageDc);
  Redraw();
  return 0;
}

int CSkinButton::SetHint(const std::string& text, bool activate) {
  if (text.empty() || !Handle()) return 0;
  TOOLINFOA ti{};
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.hwnd = Handle();
  ti.uId = 1;
  if (!tooltip_) {
    tooltip_ =
        CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr, UiInstance(), nullptr);
    if (!tooltip_) return 0;  // tooltip failures are ignored
    SendMessageA(tooltip_, TTM_ACTIVATE, FALSE, 0);
    SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
  }
  if (SendMessageA(tooltip_, TTM_GETTOOLCOUNT, 0, 0) == 0) {
    GetClientRect(Handle(), &ti.rect);
    ti.lpszText = const_cast<char*>(text.c_str());
    SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  ti.lpszText = const_cast<char*>(text.c_str());
  SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageA(tooltip_, TTM_ACTIVATE, activate ? TRUE : FALSE, 0);
  return 0;
}

int CSkinButton::SetStateColour(int index, COLORREF colour, bool repaint) {
  if (index < 0 || index >= 6) return 3;
  colours_[index] = colour;
  if (repaint) Redraw();
  return 0;
}

int CSkinButton::SetPushOffsetStyle(int style, bool repaint) {
  pushedOffset_ = style == 0 ? POINT{1, 1} : style == 1 ? POINT{0, 2} : POINT{0, 0};
  if (repaint) Redraw();
  return 0;
}

int CSkinButton::SetBorderShown(bool shown, bool repaint) {
  borderShown_ = shown;
  if (repaint) Redraw();
  return 0;
}

int CSkinButton::SetSeeThrough(bool repaint) {
  seeThrough_ = true;
  DropBackground();
  if (repaint) Redraw();
  return 0;
}

int CSkinButton::FitToImage() {
  if (Handle() && image_.Valid()) {
    SetWindowPos(Handle(), nullptr, 0, 0, imageWidth_, imageHeight_,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  }
  imageOrigin_ = {0, 0};
  return 0;
}

void CSkinButton::DropBackground() {
  backgroundCache_.Reset();
}

void CSkinButton::SetHovered(bool on) {
  if (hovered_ == on) return;
  hovered_ = on;
  Redraw();
}

bool CSkinButton::ProcessMessage(CMsg& m) {
  // Mouse messages also go to the tooltip, which shows on hover.
  if (tooltip_ && m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
    MSG relay{Handle(), m.message, m.wParam, m.lParam, DWORD(GetMessageTime()), {}};
    GetCursorPos(&relay.pt);
    SendMessageA(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
  }
  if (m.message == kReflect + WM_COMMAND) {
    if (HIWORD(m.wParam) == BN_CLICKED) OnClicked();
    return false;  // the dialog gets the click as usual
  }
  static const CMessageMap<CSkinButton> map{
      OnMessage(WM_LBUTTONDBLCLK, &CSkinButton::OnDoubleClick),
      OnMessage(WM_MOUSEMOVE, &CSkinButton::OnMouseMove),
      OnMessage(WM_MOUSELEAVE, &CSkinButton::OnLoseHover),
      OnMessage(WM_KILLFOCUS, &CSkinButton::OnLoseHover),
      OnMessage(WM_CANCELMODE, &CSkinButton::OnLoseHover),
      OnMessage(WM_ACTIVATE, &CSkinButton::OnActivate),
      OnMessage(WM_ENABLE, &CSkinButton::OnEnable),
      OnMessage(BM_SETCHECK, &CSkinButton::OnSetCheck),
      OnMessage(BM_GETCHECK, &CSkinButton::OnGetCheck),
      OnMessage(BM_SETSTYLE, &CSkinButton::OnSetStyle),
      OnMessage(WM_GETDLGCODE, &CSkinButton::OnGetDlgCode),
      OnMessage(kReflect + WM_CTLCOLORBTN, &CSkinButton::OnCtlColor),
      OnMessage(WM_SYSCOLORCHANGE, &CSkinButton::OnSysColorChange),
      OnMessage(kReflect + WM_DRAWITEM, &CSkinButton::OnDrawItem),
  };
  return map.Dispatch(this, m) || CWnd::ProcessMessage(m);
}

// A double-click is one more press, never a separate notification.
LRESULT CSkinButton::OnDoubleClick(WPARAM wp, LPARAM lp) {
  return DefaultWith(WM_LBUTTONDOWN, wp, lp);
}

LRESULT CSkinButton::OnMouseMove(WPARAM wp, LPARAM) {
  const LRESULT result = Default();
  if (!flat_) return result;
  HWND self = Handle();
  POINT pt;
  GetCursorPos(&pt);
  HWND under = WindowFromPoint(pt);
  const bool active = GetActiveWindow() == GetAncestor(self, GA_ROOT);
  if (under == self && active) {
    if (!hovered_) {
      if (wp & MK_LBUTTON) return result;  // dragging in from outside
      SetHovered(true);
      TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, self, 0};
      TrackMouseEvent(&tme);
    }
  } else if (hovered_) {
    SetHovered(false);
  }
  return result;
}

// The pointer left, the focus went or the mouse capture was cancelled.
LRESULT CSkinButton::OnLoseHover(WPARAM, LPARAM) {
  const LRESULT result = Default();
  if (flat_) SetHovered(false);
  return result;
}

LRESULT CSkinButton::OnActivate(WPARAM wp, LPARAM) {
  const LRESULT result = Default();
  if (LOWORD(wp) == WA_INACTIVE && flat_) SetHovered(false);
  return result;
}

LRESULT CSkinButton::OnEnable(WPARAM wp, LPARAM) {
  const LRESULT result = Default();
  if (!wp) {
    HWND self = Handle();
    HWND parent = GetParent(self);
    HWND next = parent ? GetNextDlgTabItem(parent, self, FALSE) : nullptr;
    SetFocus(next && next != self ? next : parent);
    if (flat_) SetHovered(false);
  }
  return result;
}

void CSkinButton::OnClicked() {
  SetFocus(Handle());
  if (checkBoxMode_) {
    checked_ = !checked_;
    Redraw();
  }
}

LRESULT CSkinButton::OnSetCheck(WPARAM wp, LPARAM) {
  if (checkBoxMode_) {
    checked_ = wp == BST_CHECKED || wp == BST_INDETERMINATE;
    Redraw();
  }
  return 0;
}

LRESULT CSkinButton::OnGetCheck(WPARAM, LPARAM) {
  return checked_ ? BST_CHECKED : BST_UNCHECKED;
}

LRESULT CSkinButton::OnSetStyle(WPARAM wp, LPARAM lp) {
  const LONG type = LONG(wp) & kTypeBits;
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) isDefault_ = type == BS_DEFPUSHBUTTON;
  return DefaultWith(BM_SETSTYLE, (wp & ~WPARAM(kTypeBits)) | BS_OWNERDRAW, lp);
}

LRESULT CSkinButton::OnGetDlgCode(WPARAM, LPARAM) {
  return Default() | (isDefault_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

LRESULT CSkinButton::OnCtlColor(WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
}

LRESULT CSkinButton::OnSysColorChange(WPARAM, LPARAM) {
  const LRESULT result = Default();
  ResetColours();
  DropBackground();
  Redraw();
  return result;
}

LRESULT CSkinButton::OnDrawItem(WPARAM, LPARAM lp) {
  Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
  return TRUE;
}

void CSkinButton::PaintBackgroundCache(HDC dc, const RECT& rc) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  HDC mem = CreateCompatibleDC(dc);
  if (!backgroundCache_.Valid()) {
    // The parent's pixels under the button, taken once.
    HWND parent = GetParent(Handle());
    RECT wr;
    GetWindowRect(Handle(), &wr);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&wr), 2);
    HDC pdc = GetDC(parent);
    backgroundCache_.Reset(CreateCompatibleBitmap(pdc, w, h));
    HGDIOBJ old = SelectObject(mem, backgroundCache_.Get());
    BitBlt(mem, 0, 0, w, h, pdc, wr.left, wr.top, SRCCOPY);
    SelectObject(mem, old);
    ReleaseDC(parent, pdc);
  }
  HGDIOBJ old = SelectObject(mem, backgroundCache_.Get());
  BitBlt(dc, rc.left, rc.top, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void CSkinButton::Draw(const DRAWITEMSTRUCT& dis) {
  HDC dc = dis.hDC;
  RECT rc = dis.rcItem;
  const bool selected = dis.itemState & ODS_SELECTED;
  pressed_ = checkBoxMode_ ? (selected || checked_) : selected;
  focused_ = dis.itemState & ODS_FOCUS;
  disabled_ = dis.itemState & ODS_DISABLED;

  if (seeThrough_) {
    PaintBackgroundCache(dc, rc);
  } else {
    if (!flat_ && (focused_ || isDefault_)) {
      HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
      FrameRect(dc, &rc, black);
      InflateRect(&rc, -1, -1);
    }
    const COLORREF bg = (hovered_ || pressed_) ? colours_[0] : focused_ ? colours_[4] : colours_[2];
    HBRUSH brush = CreateSolidBrush(bg);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
  }

  if (pressed_) {
    if (flat_) {
      if (borderShown_) DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
    } else {
      HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
      FrameRect(dc, &rc, shadow);
      DeleteObject(shadow);
    }
  } else if (!flat_) {
    DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT);
  } else if (hovered_ && borderShown_) {
    DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
  }

  DrawImage(dc, dis.rcItem, pressed_ && !checkBoxMode_, disabled_);

  if (focused_ && (!flat_ || focusInFlatLook_)) {
    RECT fr = dis.rcItem;
    InflateRect(&fr, -3, -3);
    DrawFocusRect(dc, &fr);
  }
}

void CSkinButton::DrawImage(HDC dc, const RECT& rc, bool shifted, bool disabled) {
  if (!image_.Valid() || !mask_.Valid()) return;
  int x = rc.left + (rc.right - rc.left - imageWidth_) / 2;
  int y = rc.top + (rc.bottom - rc.top - imageHeight_) / 2;
  if (shifted) {
    x += pushedOffset_.x;
    y += pushedOffset_.y;
  }
  HDC mem = CreateCompatibleDC(dc);
  if (disabled && showDisabledImage_) {
    // The transparent image composed on white, then embossed the system's way.
    HBITMAP composed = CreateCompatibleBitmap(dc, imageWidth_, imageHeight_);
    HGDIOBJ old = SelectObject(mem, composed);
    PatBlt(mem, 0, 0, imageWidth_, imageHeight_, WHITENESS);
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ oldSrc = SelectObject(src, mask_.Get());
    BitBlt(mem, 0, 0, imageWidth_, imageHeight_, src, 0, 0, SRCAND);
    SelectObject(src, image_.Get());
    BitBlt(mem, 0, 0, imageWidth_, imageHeight_, src, 0, 0, SRCPAINT);
    SelectObject(src, oldSrc);
    DeleteDC(src);
    SelectObject(mem, old);
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(composed), 0, x, y, imageWidth_,
               imageHeight_, DST_BITMAP | DSS_DISABLED);
    DeleteObject(composed);
  } else {
    // The mask's set bits become white, the others black, in the AND.
    const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(mem, mask_.Get());
    BitBlt(dc, x, y, imageWidth_, imageHeight_, mem, 0, 0, SRCAND);
    SetBkColor(dc, oldBk);
    SetTextColor(dc, oldText);
    SelectObject(mem, image_.Get());
    BitBlt(dc, x, y, imageWidth_, imageHeight_, mem, 0, 0, SRCPAINT);
    SelectObject(mem, old);
  }
  DeleteDC(mem);
}
