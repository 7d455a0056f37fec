// Resource identifiers of the language dialog.
#pragma once

#define IDD_LANG_SELECTOR 223
#define IDC_LANG_COMBO 1116
#define IDC_LANG_DONT_SHOW 1117
#define IDC_LANG_PROMPT 1118

// Skins and button bitmaps it uses (made by the skin generator).
#define IDB_LANG_SKIN 139
#define IDB_LANG_OK 136
#define IDB_LANG_CLOSE 138
