// The private zone's menu commands, for the panel's command table: each runs
// on the user-interface thread with the panel's timers stopped and the
// ReadyBoost case ruled out by the panel. (Write protection, 2011, is the
// panel's own row: it keeps the cached state.)
//   2003 Private Zone Login     RunZoneLogin
//   2010 Private Zone Logout    RunZoneLogout
//   2016 Disk Partition         RunDiskPartition
#pragma once

#include "panel/PanelHost_win.h"

void RunZoneLogin(IPanelHost& panel);
void RunZoneLogout(IPanelHost& panel);
void RunDiskPartition(IPanelHost& panel);

// The "-o" start: the logout of the zone whose shortcut started the program.
bool RunLogoutFromShortcut();
