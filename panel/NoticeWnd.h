// The panel's two short notices, shaped by a pixel scan of their skins and
// shown topmost in the middle of the screen: the welcome window at a normal
// start (3 s, or until clicked) and the plug-in prompt (1 s, then it fades
// out; it can be dragged). Both run modally.
#pragma once

#include "ui/SkinDialog_win.h"

class CNoticeWnd : public CSkinDialog {
 public:
  CNoticeWnd(int templateId, HWND owner, int bitmapId);

 protected:
  bool OnInitDialog() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  LRESULT OnSize(WPARAM, LPARAM);
  void Shape();
  bool shaped_ = false;
};
