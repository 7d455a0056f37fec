#include "lock/LockCommands_win.h"

#include "app/Settings_win.h"
#include "base/WinHandles_win.h"
#include "lock/LockSettingsDlg.h"
#include "lock/SessionEnd.h"
#include "lock/StartupEntry_win.h"

INT_PTR EditLockSettings(HWND owner, CSettingsBlock& settings, LOGFONTA& lockFont,
                         bool hidePassword) {
  CLockSettingsDlg dialog(settings, owner, hidePassword);
  dialog.m_logFont = lockFont;
  const INT_PTR result = dialog.DoModal();
  if (result != IDOK) return result;

  const bool powerDown = settings.LockTime != 0 && dialog.m_bPowerDown;
  if (powerDown) settings.Startup = 1;
  {
    CRegKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ | KEY_WRITE, key.Put()) ==
        ERROR_SUCCESS)
      WriteLockSettings(key.Get(), settings, dialog.m_logFont, powerDown);
  }  // the key is closed before the PC goes down
  lockFont = dialog.m_logFont;
  if (powerDown) {
    SetStartupEntry(true);
    PowerDown();
  }
  return result;
}
