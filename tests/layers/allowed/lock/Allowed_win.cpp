// A feature's command over the panel's contract and zone's portable code.
#include "panel/PanelHost_win.h"
#include "zone/PrivateZone.h"
