// The file tools' menu commands, for the panel's command table.
#pragma once

#include "panel/PanelHost_win.h"

// 2006 "File Encryption" (offered when the zip component is in the home folder).
void RunFileEncryption(IPanelHost& panel);
// 2012 "File Synchronize".
void RunFileSynchronize(IPanelHost& panel);
