#include "zone/ZoneCommands_win.h"

#include <cstdio>

#include "device/USBDisk.h"
#include "ui/FlowUi_win.h"
#include "zone/LoginDlg.h"
#include "zone/USBlunDlg.h"
#include "zone/ZoneHost_win.h"

namespace {

// Vista keeps a ReadyBoost cache on a drive it uses so; the zone must not
// change under it. A file that cannot be checked counts as there.
bool ReadyBoostInUse() {
  if (!theDisk.isVista || !theDisk.driveLetter) return false;
  char path[32];
  std::snprintf(path, sizeof path, "%c:\\ReadyBoost.sfcache", theDisk.driveLetter);
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool WriteProtected() {
  if (!theDisk.FindDrive()) return false;
  const bool on = theDisk.IsWriteProtected(theDisk.currentLun);
  theDisk.CloseDevice();
  return on;
}

}  // namespace

void RunZoneLogin(IPanelHost& panel) {
  if (ReadyBoostInUse()) return;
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

void RunToggleWriteProtect(IPanelHost&) {
  if (ReadyBoostInUse()) return;
  ToggleWriteProtect(theDisk, nullptr);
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
