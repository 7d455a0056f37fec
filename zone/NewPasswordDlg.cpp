#include "zone/NewPasswordDlg.h"

#include "res/ui/UiRes.h"
#include "ui/LoadText.h"
#include "zone/ZoneRes.h"

CNewPasswordDlg::CNewPasswordDlg(HWND owner, ZoneContext& zone)
    : CSkinDialog(IDD_NEWPASSWORD, owner, IDB_SKIN_DIALOG, kSkinKey), zone_(zone) {}

void CNewPasswordDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_NEWPW_PASSWORD, password_);
  dx.Text(IDC_NEWPW_AGAIN, again_);
  dx.Text(IDC_NEWPW_HINT, hint_);
}

bool CNewPasswordDlg::OnInitDialog() {
  hint_ = zone_.disk.hint;
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont({IDC_NEWPW_NOTE, IDC_NEWPW_HINT_LABEL, IDC_NEWPW_AGAIN_LABEL,
                     IDC_NEWPW_PASSWORD_LABEL, IDC_NEWPW_HINT});
  ok_.SubclassDlgItem(IDOK, Handle());
  ok_.SetImage(IDB_BTN_OK, kSkinKey);
  ok_.SetHint(LoadText(150));
  ok_.SetSeeThrough();
  exit_.SubclassDlgItem(IDCANCEL, Handle());
  exit_.SetImage(IDB_BTN_CLOSE, kSkinKey);
  exit_.SetHint(LoadText(151));
  exit_.SetSeeThrough();
  SetDlgItemTextA(Handle(), IDC_NEWPW_PASSWORD_LABEL, LoadText(311).c_str());
  SetDlgItemTextA(Handle(), IDC_NEWPW_AGAIN_LABEL, LoadText(312).c_str());
  SetDlgItemTextA(Handle(), IDC_NEWPW_HINT_LABEL, LoadText(301).c_str());
  const int limit = PasswordLimit(zone_.disk);
  SendDlgItemMessageA(Handle(), IDC_NEWPW_PASSWORD, EM_LIMITTEXT, limit, 0);
  SendDlgItemMessageA(Handle(), IDC_NEWPW_AGAIN, EM_LIMITTEXT, limit, 0);
  SendDlgItemMessageA(Handle(), IDC_NEWPW_HINT, EM_LIMITTEXT, HintLimit(zone_.disk), 0);
  // The labels are see-through: texts and fonts changed after the first
  // paint would be drawn over the template's; paint the whole dialog anew.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
  SetFocus(GetDlgItem(Handle(), IDC_NEWPW_PASSWORD));
  return false;
}

void CNewPasswordDlg::OnOK() {
  UpdateData(true);
  if (StoreNewPassword(zone_, password_, again_, hint_)) {
    EndDialog(IDOK);
    return;
  }
  password_.clear();
  again_.clear();
  hint_ = zone_.disk.hint;
  UpdateData(false);
}
