#include "panel/StatusDlg.h"

#include <cstdio>

#include "device/USBDisk.h"
#include "panel/PanelRes.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

CStatusDlg::CStatusDlg(HWND owner) : CSkinDialog(IDD_ABOUT, owner, IDB_SKIN_DIALOG, kSkinKey) {}

bool CStatusDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  SetDlgItemTextA(Handle(), IDC_ABOUT_STATUS, "");
  // Read even without the drive: whatever comes back is shown.
  theDisk.FindDrive();
  const uint16_t version = theDisk.ReadFirmwareVersion();
  theDisk.CloseDevice();
  char text[8];
  std::snprintf(text, sizeof text, "%.4X", unsigned(version));
  SetDlgItemTextA(Handle(), IDC_ABOUT_FIRMWARE, text);
  ok_.SubclassDlgItem(IDOK, Handle());
  ok_.SetImage(IDB_BTN_OK, kSkinKey);
  ok_.SetHint(LoadText(150));
  ok_.SetSeeThrough();
  return true;
}
