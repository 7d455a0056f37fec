// The private zone's menu commands, for the panel's command table: each runs
// on the user-interface thread with the panel's timers stopped (the panel
// does that around every handler).
//   2003 Private Zone Login     RunZoneLogin
//   2010 Private Zone Logout    RunZoneLogout
//   2011 Enable Write Protect   RunToggleWriteProtect
//   2016 Disk Partition         RunDiskPartition
#pragma once

#include "panel/PanelHost_win.h"

void RunZoneLogin(IPanelHost& panel);
void RunZoneLogout(IPanelHost& panel);
void RunToggleWriteProtect(IPanelHost& panel);
void RunDiskPartition(IPanelHost& panel);

// The "-o" start: the logout of the zone whose shortcut started the program.
bool RunLogoutFromShortcut();
