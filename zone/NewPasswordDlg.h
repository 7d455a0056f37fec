// CNewPasswordDlg: the new-password dialog (template 143, skin 139): the new
// password twice and the hint, stored by StoreNewPassword on OK.
#pragma once

#include <string>

#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"
#include "zone/PrivateZone.h"

class CNewPasswordDlg : public CSkinDialog {
 public:
  CNewPasswordDlg(HWND owner, ZoneContext& zone);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;

 private:
  ZoneContext& zone_;
  std::string password_, again_, hint_;
  CSkinButton ok_, exit_;
};
