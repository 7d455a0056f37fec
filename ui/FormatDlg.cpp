#include "ui/FormatDlg.h"

#include <thread>

#include "res/ui/UiRes.h"
#include "ui/Region_win.h"
#include "ui/SkinProgress_win.h"

namespace {
constexpr UINT_PTR kStepTimer = 0;
constexpr COLORREF kWaitSkinKey = 0xFF9696;
}  // namespace

CFormatDlg::CFormatDlg(HWND owner) : CSkinDialog(IDD_WAIT, owner, IDB_SKIN_WAIT, kWaitSkinKey) {
  placement_ = SkinPlacement::Template;  // placed by OnInitDialog below
}

void CFormatDlg::DoDataExchange(CDataExchange& dx) {
  if (!text.empty() || dx.Saving()) dx.Text(IDC_WAIT_TEXT, text);
}

bool CFormatDlg::OnInitDialog() {
  g_waitProgress.Attach(Item(IDC_WAIT_PROGRESS));
  CSkinDialog::OnInitDialog();
  SetWindowTextA(Handle(), title.c_str());
  // The user cannot close the popup: the operation behind it goes on.
  EnableMenuItem(GetSystemMenu(Handle(), FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  KeepWholeWindow();
  PlaceCentred(true, 0, stepping ? -kSteppingLift : 0);
  if (stepping) SetTimer(Handle(), kStepTimer, 1000, nullptr);
  bool closeNow;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = Handle();
    closeNow = closeRequested_;
  }
  if (closeNow) Post(WM_CLOSE);
  return true;
}

void CFormatDlg::KeepWholeWindow() {
  // With its caption and frame the popup is taller than its skin, and the
  // skin's region would cut its progress bar off: the window keeps every
  // part that lies beyond the skin.
  int sw = 0, sh = 0;
  if (!Skin() || !BitmapSize(Skin(), sw, sh)) return;
  RECT wr;
  GetWindowRect(Handle(), &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (w <= sw && h <= sh) return;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  if (GetWindowRgn(Handle(), rgn) == ERROR) {
    DeleteObject(rgn);
    return;  // no region: the window is whole already
  }
  HRGN below = CreateRectRgn(0, sh, w, h);
  HRGN right = CreateRectRgn(sw, 0, w, h);
  CombineRgn(rgn, rgn, below, RGN_OR);
  CombineRgn(rgn, rgn, right, RGN_OR);
  DeleteObject(below);
  DeleteObject(right);
  SetWindowRgn(Handle(), rgn, TRUE);  // the window owns it
}

void CFormatDlg::Close() {
  HWND w;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closeRequested_ = true;
    w = window_;
  }
  if (w) SendMessageA(w, WM_CLOSE, 0, 0);
}

void CFormatDlg::RunWithWorker(const std::function<void()>& work) {
  std::thread worker([this, &work] {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    work();
    Close();
  });
  DoModal();
  worker.join();
}

void CFormatDlg::OnCancel() {
  // Escape and the caption's close box do nothing; WM_CLOSE ends the popup.
}

bool CFormatDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CFormatDlg> map{
      ::OnMessage(WM_TIMER, &CFormatDlg::OnTimer),
      ::OnMessage(WM_CLOSE, &CFormatDlg::OnClose),
      ::OnMessage(WM_SYSCOMMAND, &CFormatDlg::OnSysCommand),
      ::OnMessage(WM_DESTROY, &CFormatDlg::OnDestroy),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

LRESULT CFormatDlg::OnTimer(WPARAM id, LPARAM) {
  if (id == kStepTimer && stepping) g_waitProgress.StepIt();
  return 0;
}

LRESULT CFormatDlg::OnClose(WPARAM, LPARAM) {
  EndDialog(IDCANCEL);
  return 0;
}

LRESULT CFormatDlg::OnSysCommand(WPARAM wp, LPARAM) {
  if ((wp & 0xFFF0) == SC_CLOSE) return 0;
  return Default();
}

LRESULT CFormatDlg::OnDestroy(WPARAM, LPARAM) {
  KillTimer(Handle(), kStepTimer);
  g_waitProgress.Detach();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = nullptr;
    closeRequested_ = false;  // the object may run again
  }
  return Default();
}
