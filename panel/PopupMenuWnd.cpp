#include "panel/PopupMenuWnd.h"

#include <windowsx.h>

#include <algorithm>

namespace {

constexpr int kGlyphWidth = 16;
constexpr int kGlyphHeight = 15;

bool IsMenuWindow(HWND hwnd) {
  char name[32] = {};
  return hwnd && GetClassNameA(hwnd, name, sizeof name) > 0 && lstrcmpA(name, kPopupMenuClass) == 0;
}

}  // namespace

CPopupMenuWnd::CPopupMenuWnd()
    : lineColour(GetSysColor(COLOR_MENUTEXT)),
      backColour(GetSysColor(COLOR_MENU)),
      textColour(GetSysColor(COLOR_MENUTEXT)),
      greyColour(GetSysColor(COLOR_GRAYTEXT)),
      selTextColour(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      selBackColour(GetSysColor(COLOR_HIGHLIGHT)),
      boxHighlight(GetSysColor(COLOR_3DHILIGHT)),
      boxShadow(GetSysColor(COLOR_3DSHADOW)) {}

CPopupMenuWnd::~CPopupMenuWnd() {
  if (hwnd_ && IsWindow(hwnd_)) {
    modal_ = true;  // nothing is posted from a menu that is thrown away
    DestroyWindow(hwnd_);
  }
}

void CPopupMenuWnd::SetGlyphs(HINSTANCE instance, int bitmapId) {
  instance_ = instance;
  glyphId_ = bitmapId;
  static const bool registered = [instance] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &CPopupMenuWnd::WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupMenuClass;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
  items_.clear();
  BuildTools();
}

void CPopupMenuWnd::BuildTools() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  LOGFONTA lf{};
  lf.lfHeight = -(pointSize * dpi / 72);
  lf.lfWeight = weight;
  lf.lfCharSet = charset;
  lstrcpynA(lf.lfFaceName, faceName.c_str(), LF_FACESIZE);
  font_.Reset(CreateFontIndirectA(&lf));
  lf.lfWeight = FW_BOLD;
  boldFont_.Reset(CreateFontIndirectA(&lf));
  linePen_.Reset(CreatePen(PS_SOLID, 1, lineColour));
  highlightPen_.Reset(CreatePen(PS_SOLID, 1, boxHighlight));
  shadowPen_.Reset(CreatePen(PS_SOLID, 1, boxShadow));
  backPen_.Reset(CreatePen(PS_SOLID, 1, backColour));
  backBrush_.Reset(CreateSolidBrush(backColour));
  selBackBrush_.Reset(CreateSolidBrush(selBackColour));
  glyphs_.Reset(glyphId_ ? LoadBitmapA(instance_, MAKEINTRESOURCEA(glyphId_)) : nullptr);
}

void CPopupMenuWnd::AddItem(uint32_t flags, const std::string& text, UINT command, int image) {
  Item item;
  item.flags = flags;
  item.text = text;
  item.command = command;
  item.image = image;
  items_.push_back(item);
}

MenuGeometry CPopupMenuWnd::Geometry() const {
  MenuGeometry g;
  for (const Item& item : items_) g.rows.push_back({item.top, item.height});
  g.width = width_;
  g.height = height_;
  return g;
}

int CPopupMenuWnd::RowAt(int x, int y) const {
  return MenuRowAt(Geometry(), x, y);
}

UINT CPopupMenuWnd::Track(int x, int y, HWND owner, bool modal, bool noCapture) {
  owner_ = owner;
  modal_ = modal;
  chosen_ = 0;
  selected_ = -1;

  // 1. Layout, measured on the display.
  std::vector<uint32_t> flags;
  std::vector<int> widths;
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  TEXTMETRICA tm{};
  HGDIOBJ old = SelectObject(ic, font_.Get());
  GetTextMetricsA(ic, &tm);
  textHeight_ = tm.tmHeight;
  SelectObject(ic, boldFont_.Get());
  GetTextMetricsA(ic, &tm);
  boldTextHeight_ = tm.tmHeight;
  for (const Item& item : items_) {
    flags.push_back(item.flags);
    SIZE size{};
    SelectObject(ic, (item.flags & kMenuBold) ? boldFont_.Get() : font_.Get());
    GetTextExtentPoint32A(ic, item.text.c_str(), static_cast<int>(item.text.size()), &size);
    widths.push_back(size.cx);
  }
  SelectObject(ic, old);
  DeleteDC(ic);
  const MenuGeometry g = LayoutMenu(flags, widths);
  for (size_t i = 0; i < items_.size(); ++i) {
    items_[i].top = g.rows[i].top;
    items_[i].height = g.rows[i].height;
  }
  width_ = g.width;
  height_ = g.height;

  // 2. Inside the work area.
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const MenuOrigin at = FitMenuOrigin(x, y, width_, height_, work.right, work.bottom);

  // 3. The window.
  hwnd_ = CreateWindowExA(WS_EX_TOOLWINDOW, kPopupMenuClass, nullptr, WS_POPUP | WS_VISIBLE, at.x,
                          at.y, width_, height_, nullptr, nullptr, instance_, this);
  if (!hwnd_) return 0;

  // 4. The mouse.
  if (!noCapture) {
    SetCapture(hwnd_);
    captureState_ = 2;
    leftDownAtOpen_ = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
    rightDownAtOpen_ = (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0;
  } else {
    captureState_ = 1;
    leftDownAtOpen_ = rightDownAtOpen_ = false;
  }

  // 5. The modal loop.
  if (!modal) return 0;
  MSG msg;
  while (hwnd_ && IsWindow(hwnd_)) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return chosen_;
}

LRESULT CALLBACK CPopupMenuWnd::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<CPopupMenuWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
  if (msg == WM_NCCREATE) self->hwnd_ = hwnd;
  return self->OnMessage(msg, wp, lp);
}

void CPopupMenuWnd::Select(int index) {
  if (index == selected_) return;
  const int old = selected_;
  selected_ = index;
  HDC dc = GetDC(hwnd_);
  if (old >= 0) PaintItem(dc, old);
  if (index >= 0) PaintItem(dc, index);
  ReleaseDC(hwnd_, dc);
}

void CPopupMenuWnd::Choose(UINT command) {
  chosen_ = command;
  Close();
}

void CPopupMenuWnd::Close() {
  if (closing_ || !hwnd_) return;
  closing_ = true;
  DestroyWindow(hwnd_);
}

LRESULT CPopupMenuWnd::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      Paint(reinterpret_cast<HDC>(wp));
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      POINT screen = pt;
      ClientToScreen(hwnd_, &screen);
      HWND under = WindowFromPoint(screen);
      if (under != hwnd_ && IsMenuWindow(under)) {
        SetCapture(under);
        return 0;
      }
      int row = RowAt(pt.x, pt.y);
      if (row >= 0 && (items_[size_t(row)].flags & (kMenuSeparator | kMenuDisabled))) row = -1;
      Select(row);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (RowAt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)) < 0) Choose(0);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      bool& downAtOpen = msg == WM_LBUTTONUP ? leftDownAtOpen_ : rightDownAtOpen_;
      if (downAtOpen) {
        downAtOpen = false;
        return 0;
      }
      const int row = RowAt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      if (row < 0) {
        Choose(0);
      } else if (row == selected_ && items_[size_t(row)].command != 0) {
        Choose(items_[size_t(row)].command);
      }
      return 0;
    }
    case WM_CHAR: {
      std::vector<uint32_t> flags;
      std::vector<const char*> texts;
      for (const Item& item : items_) {
        flags.push_back(item.flags);
        texts.push_back(item.text.c_str());
      }
      const int row = MenuMnemonicRow(flags, texts, static_cast<char>(wp));
      if (row >= 0) Choose(items_[size_t(row)].command);
      return 0;
    }
    case WM_ACTIVATE:
      // A click on another program's window (where the system does not
      // route the captured mouse) takes the activation: the menu closes
      // as if clicked outside.
      if (LOWORD(wp) == WA_INACTIVE && !closing_) Choose(0);
      return 0;
    case WM_ACTIVATEAPP:
      if (!wp && !closing_) Choose(0);
      return 0;
    case WM_CAPTURECHANGED:
      // Another program or window took the mouse away (not a menu of ours):
      // the menu closes as if clicked outside.
      if (!closing_ && captureState_ == 2 && !IsMenuWindow(reinterpret_cast<HWND>(lp))) Choose(0);
      return 0;
    case WM_DESTROY: {
      if (captureState_ == 2 && GetCapture() == hwnd_) {
        captureState_ = 0;
        ReleaseCapture();
      }
      captureState_ = 0;
      if (!modal_ && chosen_ != 0 && owner_) PostMessageA(owner_, WM_COMMAND, chosen_, 0);
      return 0;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      closing_ = false;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd_, msg, wp, lp);
}

void CPopupMenuWnd::Paint(HDC dc) {
  RECT rc{0, 0, width_, height_};
  FillRect(dc, &rc, backBrush_.Get());
  HGDIOBJ oldPen = SelectObject(dc, linePen_.Get());
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, width_, height_);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  for (size_t i = 0; i < items_.size(); ++i) PaintItem(dc, static_cast<int>(i));
}

void CPopupMenuWnd::PaintItem(HDC dc, int index) {
  const Item& item = items_[size_t(index)];
  const bool selected = index == selected_;
  HGDIOBJ oldPen = SelectObject(dc, linePen_.Get());
  if (item.flags & kMenuSeparator) {
    MoveToEx(dc, 0, item.top + 2, nullptr);
    LineTo(dc, width_, item.top + 2);
    SelectObject(dc, oldPen);
    return;
  }
  const int top = item.top;
  if (item.image >= 0) {
    // The 17 x 17 box round the glyph: raised while selected.
    SelectObject(dc, selected ? highlightPen_.Get() : backPen_.Get());
    MoveToEx(dc, 3, top + 16, nullptr);
    LineTo(dc, 3, top);
    LineTo(dc, 20, top);
    SelectObject(dc, selected ? shadowPen_.Get() : backPen_.Get());
    LineTo(dc, 20, top + 16);
    LineTo(dc, 3, top + 16);
    if (glyphs_.Valid()) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ oldBitmap = SelectObject(mem, glyphs_.Get());
      TransparentBlt(dc, 4, top + 1, kGlyphWidth, kGlyphHeight, mem, item.image * kGlyphWidth, 0,
                     kGlyphWidth, kGlyphHeight, glyphKey);
      SelectObject(mem, oldBitmap);
      DeleteDC(mem);
    }
  }
  RECT fill{item.image >= 0 ? 21 : 3, top, width_ - 2, top + 18};
  FillRect(dc, &fill, selected ? selBackBrush_.Get() : backBrush_.Get());
  SelectObject(dc, oldPen);

  const bool bold = (item.flags & kMenuBold) != 0;
  HGDIOBJ oldFont = SelectObject(dc, bold ? boldFont_.Get() : font_.Get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, selected ? selTextColour : (item.flags & kMenuGrey) ? greyColour : textColour);
  const int h = bold ? boldTextHeight_ : textHeight_;
  RECT text{23, top + (17 - h) / 2, width_, top + 17};
  DrawTextA(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
            DT_NOCLIP | DT_SINGLELINE | DT_LEFT | DT_TOP);
  SelectObject(dc, oldFont);
}
