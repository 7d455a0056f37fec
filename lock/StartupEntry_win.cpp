#include "lock/StartupEntry_win.h"

#include <windows.h>

#include <cstring>

#include "base/WinHandles_win.h"

bool SetStartupEntry(bool enable) {
  char path[512] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return false;  // no truncated path in the Run value
  CRegKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_READ | KEY_WRITE, key.Put()) !=
          ERROR_SUCCESS &&
      RegCreateKeyExA(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      key.Put(), nullptr) != ERROR_SUCCESS)
    return false;
  const HKEY raw = key.Get();
  if (!enable) return RegDeleteValueA(raw, kRunValueName) == ERROR_SUCCESS;
  return RegSetValueExA(raw, kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                        static_cast<DWORD>(std::strlen(path) + 1)) == ERROR_SUCCESS;
}
