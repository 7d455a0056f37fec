// CPopupMenuWnd: the program's own popup menu, a borderless owner-painted
// tool window of class "fpmMenuClass" with one column of items (text, an
// optional glyph from a bitmap of 16 x 15 cells, separators). Tracked
// modally it returns the chosen command; otherwise the command is posted to
// the owner as WM_COMMAND when the window goes away.
//
// Set the colours and the character set first, then SetGlyphs, then add the
// items and Track. The object owns its fonts, pens, brushes and glyph bitmap.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/WinHandles_win.h"
#include "panel/MenuLayout.h"

inline constexpr const char* kPopupMenuClass = "fpmMenuClass";

class CPopupMenuWnd {
 public:
  struct Item {
    int top = 0;
    int height = 0;
    uint32_t flags = 0;
    std::string text;
    UINT command = 0;
    int image = -1;  // -1 none; 0 blank, 1 check mark
  };

  CPopupMenuWnd();
  ~CPopupMenuWnd();
  CPopupMenuWnd(const CPopupMenuWnd&) = delete;
  CPopupMenuWnd& operator=(const CPopupMenuWnd&) = delete;

  // Fonts' character set (1 default, 128 Japanese) and colours: set before SetGlyphs.
  BYTE charset = DEFAULT_CHARSET;
  std::string faceName = "Times New Roman";
  int pointSize = 9;
  int weight = FW_NORMAL;
  COLORREF lineColour, backColour, textColour, greyColour, selTextColour, selBackColour;
  COLORREF glyphKey = 0xFF00FF;
  COLORREF boxHighlight, boxShadow;

  // Remembers the glyph bitmap, registers the window class once, clears the
  // items and builds fonts, pens, brushes and the glyph bitmap.
  void SetGlyphs(HINSTANCE instance, int bitmapId);
  // Appends an item; a separator is AddItem(kMenuSeparator, "", 0, -1).
  void AddItem(uint32_t flags, const std::string& text, UINT command, int image);
  // Lays the items out and opens the menu at (x, y) inside the work area.
  // Modal: runs a message loop until the menu is gone and returns the chosen
  // command (0 for none, or when the window cannot be created).
  UINT Track(int x, int y, HWND owner, bool modal, bool noCapture);

  const std::vector<Item>& Items() const { return items_; }
  HWND Handle() const { return hwnd_; }
  int Selected() const { return selected_; }
  UINT Chosen() const { return chosen_; }
  bool LeftDownAtOpen() const { return leftDownAtOpen_; }

 private:
  static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  void BuildTools();
  MenuGeometry Geometry() const;
  int RowAt(int x, int y) const;
  void Select(int index);
  void Choose(UINT command);
  void Close();
  void Paint(HDC dc);
  void PaintItem(HDC dc, int index);

  HINSTANCE instance_ = nullptr;
  int glyphId_ = 0;
  std::vector<Item> items_;
  int captureState_ = 0;  // 0 closed, 1 open without capture, 2 open with capture
  int width_ = 0, height_ = 0;
  int textHeight_ = 0, boldTextHeight_ = 0;
  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  int selected_ = -1;
  UINT chosen_ = 0;
  bool leftDownAtOpen_ = false, rightDownAtOpen_ = false;
  bool modal_ = false;
  bool closing_ = false;
  CGdiObject<HFONT> font_, boldFont_;
  CGdiObject<HPEN> linePen_, highlightPen_, shadowPen_, backPen_;
  CGdiObject<HBRUSH> backBrush_, selBackBrush_;
  CGdiObject<HBITMAP> glyphs_;
};
