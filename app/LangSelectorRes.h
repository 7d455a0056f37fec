// Resource identifiers of the language dialog.
#pragma once

#define IDD_LANG_SELECTOR 223
#define IDC_LANG_COMBO 1116
#define IDC_LANG_DONT_SHOW 1117
#define IDC_LANG_PROMPT 1118

// Its skin and buttons are the theme's (res/ui/UiRes.h): IDB_SKIN_DIALOG,
// IDB_BTN_OK, IDB_BTN_CLOSE.
