// Explorer windows of the drive: closed before a volume lock, told to refresh
// after it. Both are EnumWindows callbacks over the top-level windows.
#pragma once

#include <windows.h>

// lParam 0: closes every Explorer window whose title shows "X:" for the drive
// letter of theDisk (WM_CLOSE on Vista, the system-menu close before), sent
// synchronously. A non-zero lParam does nothing. Always continues.
BOOL CALLBACK CloseDriveExplorerWindows(HWND window, LPARAM param);

// lParam 0: posts Explorer's refresh command to every Explorer window.
// lParam = a thread id: posts WM_CLOSE to every top-level window of that thread.
BOOL CALLBACK RefreshExplorerWindows(HWND window, LPARAM param);

// True for the window classes of Explorer folder windows.
bool IsExplorerWindow(HWND window);
