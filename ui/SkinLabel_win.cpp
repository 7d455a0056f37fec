#include "ui/SkinLabel_win.h"

#include "ui/BufferedPaint_win.h"

#include <cstring>

CSkinLabel::CSkinLabel()
    : textColour_(GetSysColor(COLOR_WINDOWTEXT)),
      fillBrush_(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))) {}

void CSkinLabel::OnSubclassed() {
  HFONT current = reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0));
  if (!current) current = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  GetObjectA(current, sizeof(logFont_), &logFont_);
  font_.Reset(CreateFontIndirectA(&logFont_));
}

void CSkinLabel::ShowText(const std::string& text) {
  if (!Handle()) return;
  SetWindowTextA(Handle(), text.c_str());
  Repaint();
}

void CSkinLabel::SetTypeface(const std::string& faceName, BYTE charset) {
  logFont_.lfCharSet = charset;
  std::strncpy(logFont_.lfFaceName, faceName.c_str(), LF_FACESIZE - 1);
  logFont_.lfFaceName[LF_FACESIZE - 1] = '\0';
  font_.Reset(CreateFontIndirectA(&logFont_));
  Repaint();
}

void CSkinLabel::SetSeeThrough(bool on) {
  seeThrough_ = on;
  if (Handle()) {
    SetWindowLongA(Handle(), GWL_EXSTYLE,
                   GetWindowLongA(Handle(), GWL_EXSTYLE) | WS_EX_TRANSPARENT);
  }
  Repaint();
}

void CSkinLabel::SetTextColour(COLORREF colour) {
  textColour_ = colour;
  Repaint();
}

void CSkinLabel::Repaint() {
  HWND self = Handle();
  if (!self) return;
  RedrawWindow(self, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  // The parent repaints under the label at once, so a see-through label
  // never keeps parts of its old text.
  HWND parent = GetParent(self);
  if (!parent) return;
  RECT rc;
  GetWindowRect(self, &rc);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
  InvalidateRect(parent, &rc, TRUE);
  UpdateWindow(parent);
}

bool CSkinLabel::ProcessMessage(CMsg& m) {
  static const CMessageMap<CSkinLabel> map{
      OnMessage(WM_ERASEBKGND, &CSkinLabel::OnEraseBackground),
      OnMessage(WM_PAINT, &CSkinLabel::OnPaint),
      OnMessage(WM_SYSCOLORCHANGE, &CSkinLabel::OnSysColorChange),
  };
  return map.Dispatch(this, m) || CWnd::ProcessMessage(m);
}

LRESULT CSkinLabel::OnEraseBackground(WPARAM, LPARAM) {
  return TRUE;  // the paint covers the whole client area
}

LRESULT CSkinLabel::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Handle(), &ps);
  RECT rc;
  GetClientRect(Handle(), &rc);
  if (seeThrough_) {
    Paint(dc, rc);
  } else {
    PaintBuffered(dc, rc, [&](HDC mem) {
      FillRect(mem, &rc, fillBrush_.Get());
      Paint(mem, rc);
    });
  }
  EndPaint(Handle(), &ps);
  return 0;
}

LRESULT CSkinLabel::OnSysColorChange(WPARAM, LPARAM) {
  fillBrush_.Reset(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
  return Default();
}

void CSkinLabel::Paint(HDC dc, const RECT& client) {
  char buf[1024];
  const int n = GetWindowTextA(Handle(), buf, sizeof buf);
  const std::string text(buf, size_t(n > 0 ? n : 0));
  HGDIOBJ old = SelectObject(dc, font_.Get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, textColour_);
  const LONG style = GetWindowLongA(Handle(), GWL_STYLE);
  UINT format;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      format = DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      format = DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_LEFTNOWORDWRAP:
      format = DT_LEFT;
      break;
    default:
      format = DT_LEFT | DT_WORDBREAK;
      break;
  }
  if (text.find('\t') != std::string::npos) format |= DT_EXPANDTABS;
  if (style & SS_CENTERIMAGE) format = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
  RECT rc = client;
  DrawTextA(dc, text.c_str(), int(text.size()), &rc, format);
  SelectObject(dc, old);
}
