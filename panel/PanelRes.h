// Resource identifiers of the panel and its windows: the panel (102), the
// welcome window (152), the plug-in prompt (135), Options (145), About (227).
#pragma once

#define IDD_PANEL 102
#define IDC_PANEL_HIDDEN 3
#define IDC_PANEL_EJECT 4
#define IDC_PANEL_USAGE 157
#define IDC_PANEL_FREE 158

#define IDD_WELCOME 152
#define IDD_PROMPT 135

#define IDD_OPTIONS 145
#define IDC_OPT_PROMPT 164
#define IDC_OPT_AUTORUN 166
#define IDC_OPT_PCLOCK 167
#define IDC_OPT_PANEL 168
#define IDC_OPT_TOPMOST 170
#define IDC_OPT_STARTUP 171
#define IDC_OPT_LANGUAGE 1118

#define IDD_ABOUT 227
#define IDC_ABOUT_STATUS 1120
#define IDC_ABOUT_FIRMWARE 1129
