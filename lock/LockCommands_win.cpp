#include "lock/LockCommands_win.h"

#include "device/USBDisk.h"
#include "lock/LockSettingsDlg.h"
#include "lock/LockSettingsStore_win.h"
#include "lock/LockWnd.h"
#include "lock/SessionEnd.h"
#include "lock/StartupEntry_win.h"
#include "panel/PanelHost_win.h"

INT_PTR EditLockSettings(HWND owner, CSettingsBlock& settings, LOGFONTA& lockFont,
                         bool hidePassword) {
  CLockSettingsDlg dialog(settings, owner, hidePassword);
  dialog.m_logFont = lockFont;
  const INT_PTR result = dialog.DoModal();
  if (result != IDOK) return result;

  const bool powerDown = settings.LockTime != 0 && dialog.m_bPowerDown;
  if (powerDown) settings.Startup = 1;
  // The settings key is closed again before the PC goes down.
  LockSettingsStore().WriteLockSettings(settings, dialog.m_logFont, powerDown);
  lockFont = dialog.m_logFont;
  if (powerDown) {
    SetStartupEntry(true);
    PowerDown();
  }
  return result;
}

void RunLockSettings(IPanelHost& panel) {
  // The lock window's font is edited in place, so the next lock of this run
  // draws with it; without a lock window a copy from the settings stands in.
  LOGFONTA standIn{};
  CLockWnd* lock = CLockWnd::Current();
  if (!lock) {
    HDC screen = GetDC(nullptr);
    LockSettingsStore().ReadFont(standIn, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  EditLockSettings(panel.PanelWindow(), theDisk, lock ? lock->m_logFont : standIn,
                   theDisk.accessMode == AccessAspi);
}
