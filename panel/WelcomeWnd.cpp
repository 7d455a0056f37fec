#include "panel/WelcomeWnd.h"

#include "panel/PanelRes.h"
#include "res/ui/UiRes.h"

CWelcomeWnd::CWelcomeWnd(HWND owner) : CNoticeWnd(IDD_WELCOME, owner, IDB_SKIN_WELCOME) {}

bool CWelcomeWnd::ProcessMessage(CMsg& m) {
  static const CMessageMap<CWelcomeWnd> map{
      OnMessage(WM_TIMER, &CWelcomeWnd::OnTimer),
      OnMessage(WM_LBUTTONDOWN, &CWelcomeWnd::OnLButtonDown),
  };
  return map.Dispatch(this, m) || CNoticeWnd::ProcessMessage(m);
}

bool CWelcomeWnd::OnInitDialog() {
  CNoticeWnd::OnInitDialog();
  SetTimer(Handle(), kWelcomeTimer, kWelcomeMs, nullptr);
  return true;
}

LRESULT CWelcomeWnd::OnTimer(WPARAM wp, LPARAM) {
  if (wp != kWelcomeTimer) return Default();
  KillTimer(Handle(), kWelcomeTimer);
  Post(WM_CLOSE);
  return 0;
}

LRESULT CWelcomeWnd::OnLButtonDown(WPARAM, LPARAM) {
  Post(WM_CLOSE);
  return 0;
}
