// The PC lock's menu command: command 2004 ("PC Lock") opens the lock
// settings and, after OK, stores them, hands the chosen font to the lock
// window and carries out "Power Down and Lock".
#pragma once

#include <windows.h>

#include "base/SettingsBlock.h"

class IPanelHost;

// The panel's handler of command 2004.
void RunLockSettings(IPanelHost& panel);

// What the handler does, with its parts given: runs the dialog over `owner`
// with `lockFont` (the lock window's font) as its working font; on OK writes
// the settings into the settings key, copies the chosen font into
// `lockFont`, and with a lock period and "Power Down and Lock" sets
// `Startup`, writes the Run value and powers the PC down (SessionEnd()).
// Returns the dialog's result; on anything but IDOK nothing changes.
INT_PTR EditLockSettings(HWND owner, CSettingsBlock& settings, LOGFONTA& lockFont,
                         bool hidePassword);
