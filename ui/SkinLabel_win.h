// CSkinLabel: a static text control that paints its own text with a chosen
// font and colour, straight onto the skin in see-through mode, and repaints
// the parent under it on every change so no remains of an old text stay.
#pragma once

#include <string>

#include "base/WinHandles_win.h"
#include "ui/Window_win.h"

class CSkinLabel : public CWnd {
 public:
  CSkinLabel();

  void ShowText(const std::string& text);
  // Keeps the size and weight of the current font.
  void SetTypeface(const std::string& faceName, BYTE charset);
  void SetSeeThrough(bool on);
  void SetTextColour(COLORREF colour);

  const LOGFONTA& LogFont() const { return logFont_; }
  HFONT Font() const { return font_.Get(); }

 protected:
  void OnSubclassed() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  void Repaint();
  void Paint(HDC dc, const RECT& rc);
  LRESULT OnEraseBackground(WPARAM wp, LPARAM lp);
  LRESULT OnPaint(WPARAM wp, LPARAM lp);
  LRESULT OnSysColorChange(WPARAM wp, LPARAM lp);

  COLORREF textColour_;
  CGdiObject<HBRUSH> fillBrush_;
  LOGFONTA logFont_{};
  CGdiObject<HFONT> font_;
  bool seeThrough_ = false;
};
