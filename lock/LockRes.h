// Resource numbers of the PC lock: the lock settings dialog and the password
// prompt of the lock window.
#pragma once

#define IDD_LOCK_SETTINGS 148
#define IDC_LOCK_TEXT_LABEL 178
#define IDC_LOCK_TEXT 180
#define IDC_LOCK_SELECT_FONT 183
#define IDC_LOCK_PERIOD_LABEL 184
#define IDC_LOCK_POWER_DOWN 185
#define IDC_LOCK_PERIOD 186
#define IDC_LOCK_PASSWORD 1111
#define IDC_LOCK_PASSWORD_LABEL 1113

#define IDD_LOCK_PROMPT 222
#define IDC_PROMPT_PASSWORD 1112
#define IDC_PROMPT_LABEL 1114
