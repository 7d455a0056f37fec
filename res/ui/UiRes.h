// Resource numbers of the skinned UI toolkit: its dialog templates, the skin
// bitmaps and button images of the theme (made by tools/skingen), the menu
// glyphs and the program icon.
#pragma once

// Dialog templates and their controls.
#define IDD_MESSAGE 149
#define IDC_MESSAGE_TEXT 182
#define IDC_MESSAGE_ICON 1033
#define IDD_WAIT 217
#define IDC_WAIT_PROGRESS 1107
#define IDC_WAIT_TEXT 1108

// Skins (key colour in brackets).
#define IDB_SKIN_PANEL 131     // 220 x 70 (0x00FF00)
#define IDB_SKIN_PROMPT 137    // 360 x 300, 32 bpp (exact 0x00FF00, pixel scan)
#define IDB_SKIN_DIALOG 139    // 360 x 300 (0x00FF00)
#define IDB_SKIN_SMALL 147     // 320 x 130 (0x00FF00)
#define IDB_SKIN_WELCOME 153   // 360 x 160 (exact 0x00FF00, pixel scan)
#define IDB_SKIN_SYNCLIST 189  // 600 x 300 (0xFF9696)
#define IDB_SKIN_WAIT 218      // 340 x 126 (0xFF9696)

// Button images, key 0x00FF00 unless noted.
#define IDB_BTN_OPTIONS 132  // panel menu button (key 0x8F8F7B)
#define IDB_BTN_EJECT 133    // panel
#define IDB_BTN_HIDDEN 134   // panel
#define IDB_BTN_HELP 135     // spare round button: help
#define IDB_BTN_OK 136       // round OK
#define IDB_BTN_CLOSE 138    // small close cross
#define IDB_BTN_NEWPASSWORD 141
#define IDB_BTN_CLOSE_ROUND 142  // round exit
#define IDB_BTN_RESIZE 150
#define IDB_BTN_FONT 151
#define IDB_BTN_ENCRYPT 155
#define IDB_BTN_DECRYPT 156
#define IDB_BTN_MESSAGE_ICON 158  // message box icon (key 0xFFFFFF)
#define IDB_BTN_OK_SMALL 160
#define IDB_BTN_EXIT_SMALL 161
#define IDB_BTN_FILES 168
#define IDB_BTN_RUN 169
#define IDB_BTN_FOLDER_PC 186
#define IDB_BTN_FOLDER_USB 187
#define IDB_BTN_SYNC 192
#define IDB_BTN_TO_USB 199
#define IDB_BTN_TO_PC 200

// Menu glyphs: 16 x 15 cells (0 blank, 1 check mark), key 0xFF00FF.
#define IDB_MENU_GLYPHS 220

#define IDI_TESSEL 128
