// CSkinButton: the owner-drawn push button of every skinned dialog. It shows
// a bitmap with one colour transparent instead of a caption, a hover border in
// the flat look, a pressed look that shifts the image, and its caption as a
// tooltip. Attach it to a button of the template (SubclassDlgItem) during
// the dialog's initialisation, then give it its image and hint. Clicks reach
// the dialog as ordinary button notifications.
//
// Operations return 0 on success unless stated.
#pragma once

#include <string>

#include "base/WinHandles_win.h"
#include "ui/Window_win.h"

class CSkinButton : public CWnd {
 public:
  CSkinButton();
  ~CSkinButton() override;

  // Loads bitmap `bitmapId` of the program and shows it with `keyColour`
  // transparent. 1: its size cannot be read; 2: no mask could be made (the
  // button then has no image).
  int SetImage(int bitmapId, COLORREF keyColour);
  // Shows `text` as the tooltip (nothing happens for an empty text).
  int SetHint(const std::string& text, bool activate = true);
  // Colour slot 0..5 (background/text while hovered or pressed, normally,
  // while focused); 3 for a slot of 6 or more.
  int SetStateColour(int index, COLORREF colour, bool repaint = true);
  // 0: pressed image moves (1, 1); 1: (0, 2); other: it does not move.
  int SetPushOffsetStyle(int style, bool repaint = true);
  int SetBorderShown(bool shown, bool repaint = true);
  // Paints the parent's pixels under the button instead of a colour; the
  // pixels are taken again at the next draw.
  int SetSeeThrough(bool repaint = true);
  // Sizes the window to the image without moving it; the image origin becomes (0, 0).
  int FitToImage();

  bool IsDefault() const { return isDefault_; }
  bool IsCheckBoxMode() const { return checkBoxMode_; }
  bool IsHovered() const { return hovered_; }
  HWND Tooltip() const { return tooltip_; }

 protected:
  void OnSubclassed() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  void ResetColours();
  void DropBackground();
  void Redraw();
  void SetHovered(bool on);
  void Draw(const DRAWITEMSTRUCT& dis);
  void DrawImage(HDC dc, const RECT& rc, bool pressed, bool disabled);
  void PaintBackgroundCache(HDC dc, const RECT& rc);

  // Handlers of the message table.
  LRESULT OnDoubleClick(WPARAM wp, LPARAM lp);
  LRESULT OnMouseMove(WPARAM wp, LPARAM lp);
  LRESULT OnLoseHover(WPARAM wp, LPARAM lp);
  LRESULT OnActivate(WPARAM wp, LPARAM lp);
  LRESULT OnEnable(WPARAM wp, LPARAM lp);
  LRESULT OnSetCheck(WPARAM wp, LPARAM lp);
  LRESULT OnGetCheck(WPARAM wp, LPARAM lp);
  LRESULT OnSetStyle(WPARAM wp, LPARAM lp);
  LRESULT OnGetDlgCode(WPARAM wp, LPARAM lp);
  LRESULT OnCtlColor(WPARAM wp, LPARAM lp);
  LRESULT OnSysColorChange(WPARAM wp, LPARAM lp);
  LRESULT OnDrawItem(WPARAM wp, LPARAM lp);
  void OnClicked();

  bool flat_ = true;
  bool hovered_ = false;
  bool seeThrough_ = false;
  bool pressed_ = false, focused_ = false, disabled_ = false;
  bool isDefault_ = false;
  bool checkBoxMode_ = false;
  bool checked_ = false;
  POINT imageOrigin_{3, 3};
  POINT pushedOffset_{1, 1};
  bool borderShown_ = true;
  bool focusInFlatLook_ = false;
  COLORREF colours_[6] = {};
  HWND tooltip_ = nullptr;
  CGdiObject<HBITMAP> backgroundCache_;
  CGdiObject<HBITMAP> image_;
  CGdiObject<HBITMAP> mask_;
  int imageWidth_ = 0, imageHeight_ = 0;
  COLORREF keyColour_ = 0;
  bool showDisabledImage_ = true;
};
