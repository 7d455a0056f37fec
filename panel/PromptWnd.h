// CPromptWnd (dialog 135, skin 137): the plug-in prompt, a see-through window
// (opacity 200 of 255) shown for a second, dragged by any point, that fades
// to 101 in steps of one every 10 ms when it closes.
#pragma once

#include "panel/NoticeWnd.h"

inline constexpr UINT kPromptTimer = 1;
inline constexpr UINT kPromptMs = 1000;
inline constexpr BYTE kPromptOpacity = 200;
inline constexpr BYTE kPromptFadeEnd = 101;
inline constexpr UINT kPromptFadeStepMs = 10;

class CPromptWnd : public CNoticeWnd {
 public:
  explicit CPromptWnd(HWND owner);
  // The opacity last given to the window (255 when it is not layered).
  BYTE Opacity() const { return opacity_; }

 protected:
  bool OnInitDialog() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnLButtonDown(WPARAM, LPARAM);
  LRESULT OnClose(WPARAM, LPARAM);
  bool SetOpacity(BYTE alpha);

  BYTE opacity_ = 255;
  bool layered_ = false;
};
