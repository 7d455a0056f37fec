#include "lock/PasswordDlg.h"

#include "lock/LockRes.h"
#include "ui/LoadText.h"

namespace {
constexpr UINT_PTR kFocusTimer = 0;
constexpr UINT kFocusPeriodMs = 500;
}  // namespace

CPasswordDlg::CPasswordDlg(const std::string& lockPassword, HWND owner)
    : CDialog(IDD_LOCK_PROMPT, owner), lockPassword_(lockPassword) {}

bool CPasswordDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CPasswordDlg> map{
      OnMessage(WM_TIMER, &CPasswordDlg::OnTimer),
  };
  return map.Dispatch(this, m) || CDialog::ProcessMessage(m);
}

void CPasswordDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_PROMPT_PASSWORD, m_strPassword);
  dx.Text(IDC_PROMPT_LABEL, m_strLabel);
}

bool CPasswordDlg::OnInitDialog() {
  m_strLabel = "Password";
  LoadText(300, m_strLabel);
  SetTimer(Handle(), kFocusTimer, kFocusPeriodMs, nullptr);
  return CDialog::OnInitDialog();
}

LRESULT CPasswordDlg::OnTimer(WPARAM, LPARAM) {
  SetForegroundWindow(Handle());
  SetFocus(Item(IDC_PROMPT_PASSWORD));
  return 0;
}

void CPasswordDlg::OnOK() {
  UpdateData(true);
  // Byte for byte: equal multibyte texts are equal byte strings.
  if (m_strPassword == lockPassword_) {
    KillTimer(Handle(), kFocusTimer);
    EndDialog(IDOK);
    return;
  }
  m_strPassword.clear();
  UpdateData(false);
  SetFocus(Item(IDC_PROMPT_PASSWORD));
}
