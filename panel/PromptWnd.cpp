#include "panel/PromptWnd.h"

#include "panel/PanelRes.h"
#include "res/ui/UiRes.h"

namespace {

using SetLayeredFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// Looked up at run time: systems before Windows 2000 have no layered windows.
SetLayeredFn LayeredAttributes() {
  HMODULE user = GetModuleHandleA("USER32.dll");
  return user ? reinterpret_cast<SetLayeredFn>(
                    reinterpret_cast<void*>(GetProcAddress(user, "SetLayeredWindowAttributes")))
              : nullptr;
}

}  // namespace

CPromptWnd::CPromptWnd(HWND owner) : CNoticeWnd(IDD_PROMPT, owner, IDB_SKIN_PROMPT) {}

bool CPromptWnd::ProcessMessage(CMsg& m) {
  static const CMessageMap<CPromptWnd> map{
      OnMessage(WM_TIMER, &CPromptWnd::OnTimer),
      OnMessage(WM_LBUTTONDOWN, &CPromptWnd::OnLButtonDown),
      OnMessage(WM_CLOSE, &CPromptWnd::OnClose),
  };
  return map.Dispatch(this, m) || CNoticeWnd::ProcessMessage(m);
}

bool CPromptWnd::SetOpacity(BYTE alpha) {
  SetLayeredFn set = LayeredAttributes();
  if (!set) return false;
  if (!layered_) {
    SetWindowLongA(Handle(), GWL_EXSTYLE, GetWindowLongA(Handle(), GWL_EXSTYLE) | WS_EX_LAYERED);
    layered_ = true;
  }
  if (!set(Handle(), 0, alpha, LWA_ALPHA)) return false;
  opacity_ = alpha;
  return true;
}

bool CPromptWnd::OnInitDialog() {
  CNoticeWnd::OnInitDialog();
  SetOpacity(kPromptOpacity);  // without layered windows it is simply opaque
  SetTimer(Handle(), kPromptTimer, kPromptMs, nullptr);
  return true;
}

LRESULT CPromptWnd::OnTimer(WPARAM wp, LPARAM) {
  if (wp != kPromptTimer) return Default();
  KillTimer(Handle(), kPromptTimer);
  Post(WM_CLOSE);
  return 0;
}

LRESULT CPromptWnd::OnLButtonDown(WPARAM, LPARAM lp) {
  // Dragged by any point, as by a caption.
  return DefaultWith(WM_NCLBUTTONDOWN, HTCAPTION, lp);
}

LRESULT CPromptWnd::OnClose(WPARAM, LPARAM) {
  if (layered_) {
    for (int alpha = kPromptOpacity; alpha >= kPromptFadeEnd; --alpha) {
      SetOpacity(static_cast<BYTE>(alpha));
      UpdateWindow(Handle());
      Sleep(kPromptFadeStepMs);
    }
  }
  EndDialog(IDCANCEL);
  return 0;
}
