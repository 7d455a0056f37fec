// The mail commands of the panel's menu, for its command table; each runs on
// the user-interface thread (with the panel's timers stopped for 2005).
//   2005 Mail Synchronize          RunMailSynchronize
//   2013 Mail Synchronize Logout   RunMailLogout (also Eject's, while logged in)
#pragma once

#include "panel/PanelHost_win.h"

void RunMailSynchronize(IPanelHost& panel);
void RunMailLogout(IPanelHost& panel);
