#include "device/Explorer_win.h"

#include <cstdio>
#include <cstring>

#include "device/USBDisk.h"

namespace {

constexpr WPARAM kRefreshCommandVista = 41504;
constexpr WPARAM kRefreshCommandOlder = 41061;

}  // namespace

bool IsExplorerWindow(HWND window) {
  char cls[64] = {};
  if (!GetClassNameA(window, cls, sizeof cls)) return false;
  return lstrcmpiA(cls, "ExploreWClass") == 0 || lstrcmpiA(cls, "CabinetWClass") == 0;
}

BOOL CALLBACK CloseDriveExplorerWindows(HWND window, LPARAM param) {
  // Without a drive letter the pattern below would be empty and match every
  // Explorer window: close nothing when no drive was found.
  if (param != 0 || !theDisk.driveLetter || !IsExplorerWindow(window)) return TRUE;
  char title[MAX_PATH] = {};
  GetWindowTextA(window, title, sizeof title);
  char drive[3];
  std::snprintf(drive, sizeof drive, "%c:", theDisk.driveLetter);
  if (std::strstr(title, drive)) {
    if (theDisk.isVista)
      SendMessageA(window, WM_CLOSE, 0, 0);
    else
      SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  return TRUE;
}

BOOL CALLBACK RefreshExplorerWindows(HWND window, LPARAM param) {
  if (param == 0) {
    if (IsExplorerWindow(window))
      PostMessageA(window, WM_COMMAND,
                   theDisk.isVista ? kRefreshCommandVista : kRefreshCommandOlder, 0);
    return TRUE;
  }
  if (GetWindowThreadProcessId(window, nullptr) == static_cast<DWORD>(param))
    PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}
