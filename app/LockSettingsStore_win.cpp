#include "app/LockSettingsStore_win.h"

#include "app/Settings_win.h"
#include "base/WinHandles_win.h"

namespace {

class CRegistryLockSettingsStore : public ILockSettingsStore {
 public:
  void ReadFont(LOGFONTA& font, int logPixelsY) override { ReadLockFont(font, logPixelsY); }
  void WriteLockSettings(const CSettingsBlock& s, const LOGFONTA& font, bool setStartup) override {
    CRegKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ | KEY_WRITE, key.Put()) ==
        ERROR_SUCCESS)
      ::WriteLockSettings(key.Get(), s, font, setStartup);
  }
};

}  // namespace

void InstallLockSettingsStore() {
  static CRegistryLockSettingsStore store;
  SetLockSettingsStore(&store);
}
