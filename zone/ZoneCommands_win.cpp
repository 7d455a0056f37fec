#include "zone/ZoneCommands_win.h"

#include "device/USBDisk.h"
#include "ui/FlowUi_win.h"
#include "zone/LoginDlg.h"
#include "zone/USBlunDlg.h"
#include "zone/ZoneHost_win.h"

namespace {

bool WriteProtected() {
  if (!theDisk.FindDrive()) return false;
  const bool on = theDisk.IsWriteProtected(theDisk.currentLun);
  theDisk.CloseDevice();
  return on;
}

}  // namespace

void RunZoneLogin(IPanelHost& panel) {
  CLoginDlg dialog(panel.PanelWindow(), theDisk);
  dialog.writeProtected = WriteProtected() ? 1 : 0;
  dialog.DoModal();
  panel.UpdateUsage();
}

void RunZoneLogout(IPanelHost& panel) {
  CWinFlowUi ui(panel.PanelWindow());
  CWinZoneHost host;
  ZoneContext zone{theDisk, ui, host};
  LogoutFromMenu(zone);
  panel.UpdateUsage();
}

void RunDiskPartition(IPanelHost& panel) {
  CWinFlowUi ui(panel.PanelWindow());
  CWinZoneHost host;
  ZoneContext zone{theDisk, ui, host};
  CUSBlunDlg dialog(panel.PanelWindow(), zone);
  dialog.DoModal();
  panel.UpdateUsage();
}

bool RunLogoutFromShortcut() {
  CWinFlowUi ui(nullptr);
  CWinZoneHost host;
  ZoneContext zone{theDisk, ui, host};
  return LogoutFromShortcut(zone);
}
