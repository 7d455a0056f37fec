#include "boottools/BootToolsCommands_win.h"

#include <windows.h>

#include "boottools/AutorunDlg.h"
#include "boottools/DosBootDlg.h"
#include "device/USBDisk.h"

namespace {

// The setting as the settings store writes it: a string without its zero.
void StoreAutorunJob(const std::string& job) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vorlane\\Tessel", 0, KEY_READ | KEY_WRITE,
                    &key) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, "AutorunJob", 0, REG_SZ, reinterpret_cast<const BYTE*>(job.data()),
                 static_cast<DWORD>(job.size()));
  RegCloseKey(key);
}

}  // namespace

void RunAutorun(IPanelHost& panel) {
  CAutorunDlg dlg(panel.PanelWindow());
  dlg.job = theDisk.AutorunJob;
  if (dlg.DoModal() != IDOK) return;
  theDisk.AutorunJob = dlg.job;
  StoreAutorunJob(dlg.job);
}

void RunDosBoot(IPanelHost& panel) {
  if (theDisk.isVista) {
    const std::string cache = std::string(1, theDisk.driveLetter) + ":\\ReadyBoost.sfcache";
    if (GetFileAttributesA(cache.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  }
  CDosBootDlg dlg(panel.PanelWindow());
  dlg.DoModal();
}

void RunStoredAutorunJob(IPanelHost& panel) {
  CAutorunDlg dlg(panel.PanelWindow());
  dlg.job = theDisk.AutorunJob;
  dlg.RunAutorunJob();
}
