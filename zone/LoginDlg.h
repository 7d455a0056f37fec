// CLoginDlg: the private zone's login dialog (template 144, skin 139): the
// password, the hint shown on a click, and the buttons Login, Resize Private
// Zone and New Password. The flows behind the buttons are portable
// (zone/PrivateZone.h); the dialog reads its controls and shows the result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/FlowUi_win.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"
#include "zone/PrivateZone.h"
#include "zone/ZoneHost_win.h"

class CLoginDlg : public CSkinDialog {
 public:
  CLoginDlg(HWND owner, CUSBDisk& disk);

  uint8_t writeProtected = 0;  // the drive's write protection when the dialog opens

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  void OnResize();
  void OnNewPassword();
  void OnHintClicked();
  void ClearPassword();

  CUSBDisk& disk_;
  std::unique_ptr<CWinFlowUi> ui_;
  CWinZoneHost host_;
  std::unique_ptr<ZoneContext> zone_;
  std::string password_;
  CSkinButton ok_, exit_, resize_, newPassword_;
};
