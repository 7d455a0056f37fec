// A feature that reaches into another feature's dialogs.
#include "zone/LoginDlg.h"
