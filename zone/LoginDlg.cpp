#include "zone/LoginDlg.h"

#include "res/ui/UiRes.h"
#include "ui/LoadText.h"
#include "zone/NewPasswordDlg.h"
#include "zone/ResizeDlg.h"
#include "zone/ZoneRes.h"

CLoginDlg::CLoginDlg(HWND owner, CUSBDisk& disk)
    : CSkinDialog(IDD_LOGIN, owner, IDB_SKIN_DIALOG, kSkinKey), disk_(disk) {}

void CLoginDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_LOGIN_PASSWORD, password_);
}

bool CLoginDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  ui_ = std::make_unique<CWinFlowUi>(Handle());
  zone_ = std::make_unique<ZoneContext>(ZoneContext{disk_, *ui_, host_});
  ApplyJapaneseFont({IDC_LOGIN_HINT_LABEL, IDC_LOGIN_PASSWORD_LABEL, IDC_LOGIN_HINT});
  const struct {
    CSkinButton& button;
    int id, bitmap, text;
  } buttons[] = {
      {ok_, IDOK, IDB_BTN_OK, 156},
      {exit_, IDCANCEL, IDB_BTN_CLOSE, 151},
      {resize_, IDC_LOGIN_RESIZE, IDB_BTN_RESIZE, 157},
      {newPassword_, IDC_LOGIN_NEWPASSWORD, IDB_BTN_NEWPASSWORD, 158},
  };
  for (const auto& b : buttons) {
    b.button.SubclassDlgItem(b.id, Handle());
    b.button.SetImage(b.bitmap, kSkinKey);
    b.button.SetHint(LoadText(b.text));
    b.button.SetSeeThrough();
  }
  SetDlgItemTextA(Handle(), IDC_LOGIN_PASSWORD_LABEL, LoadText(300).c_str());
  SetDlgItemTextA(Handle(), IDC_LOGIN_HINT_LABEL, LoadText(301).c_str());

  const LoginDialogState st = PrepareLoginDialog(*zone_);
  if (!st.found) {
    EndDialog(IDCANCEL);
    return false;
  }
  if (!st.zonePresent) ShowWindow(ok_, SW_HIDE);
  SetDlgItemTextA(Handle(), IDC_LOGIN_HINT, "?");
  SendDlgItemMessageA(Handle(), IDC_LOGIN_PASSWORD, EM_LIMITTEXT, st.passwordLimit, 0);
  ClearPassword();
  // The labels are see-through: texts and fonts changed after the first
  // paint would be drawn over the template's; paint the whole dialog anew.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
  SetFocus(GetDlgItem(Handle(), IDC_LOGIN_PASSWORD));
  return false;
}

bool CLoginDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CLoginDlg> map{
      ::OnCommand(IDC_LOGIN_RESIZE, &CLoginDlg::OnResize, BN_CLICKED),
      ::OnCommand(IDC_LOGIN_NEWPASSWORD, &CLoginDlg::OnNewPassword, BN_CLICKED),
      ::OnCommand(IDC_LOGIN_HINT, &CLoginDlg::OnHintClicked, STN_CLICKED),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

void CLoginDlg::ClearPassword() {
  password_.clear();
  UpdateData(false);
}

void CLoginDlg::OnOK() {
  UpdateData(true);
  if (Login(*zone_, password_) == LoginResult::LoggedIn) {
    EndDialog(IDOK);
    return;
  }
  ClearPassword();
}

void CLoginDlg::OnResize() {
  if (writeProtected) {
    ui_->ShowMessage(MSG_FAILURE, LoadText(zonetext::kWriteProtected));
    return;
  }
  UpdateData(true);
  const std::string typed = password_;
  ClearPassword();
  if (!CheckButtonPassword(*zone_, typed)) return;
  CResizeDlg resize(Handle(), *zone_);
  if (resize.DoModal() == IDOK && disk_.FindDrive()) {
    ShowWindow(ok_, disk_.IsPrivateZonePresent(disk_.currentLun) ? SW_SHOW : SW_HIDE);
    disk_.CloseDevice();
  }
}

void CLoginDlg::OnNewPassword() {
  UpdateData(true);
  const std::string typed = password_;
  ClearPassword();
  if (!CheckButtonPassword(*zone_, typed)) return;
  CNewPasswordDlg dialog(Handle(), *zone_);
  if (dialog.DoModal() == IDOK) SetDlgItemTextA(Handle(), IDC_LOGIN_HINT, "?");
}

void CLoginDlg::OnHintClicked() {
  SetDlgItemTextA(Handle(), IDC_LOGIN_HINT, HintLines(disk_.hint).c_str());
  InvalidateRect(Handle(), nullptr, TRUE);
}
