// The boot tools' commands, for the panel's command table.
#pragma once

#include "panel/PanelHost_win.h"

// 2008 "Autorun": the autorun dialog; on OK the job becomes `AutorunJob`.
void RunAutorun(IPanelHost& panel);
// 2009 "DOS Boot" (nothing on Vista when the drive holds ReadyBoost's cache).
void RunDosBoot(IPanelHost& panel);
// 3024, posted by the panel when the drive arrives with "Autorun Enable" on:
// runs the stored job without showing the dialog.
void RunStoredAutorunJob(IPanelHost& panel);
