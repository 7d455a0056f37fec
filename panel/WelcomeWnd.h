// CWelcomeWnd (dialog 152, skin 153): shown at a normal start for three
// seconds; a click closes it sooner.
#pragma once

#include "panel/NoticeWnd.h"

inline constexpr UINT kWelcomeTimer = 1;
inline constexpr UINT kWelcomeMs = 3000;

class CWelcomeWnd : public CNoticeWnd {
 public:
  explicit CWelcomeWnd(HWND owner);

 protected:
  bool OnInitDialog() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnLButtonDown(WPARAM, LPARAM);
};
