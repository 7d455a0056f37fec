// Templates and control ids of the boot tools' dialogs (BootTools.rc).
#pragma once

// Autorun job
#define IDD_AUTORUN 167
#define IDC_AR_FILES 1040
#define IDC_AR_WWW 1041
#define IDC_AR_EDIT 1042
#define IDC_AR_SELECT 1043
#define IDC_AR_INF 1044
#define IDC_AR_TEST 1045

// DOS boot disk
#define IDD_DOS_BOOT 170
#define IDC_DB_FAT16 1049
#define IDC_DB_FAT32 1050
#define IDC_DB_FOLDER 1051
#define IDC_DB_BROWSE 1052
#define IDC_DB_INFO 1053
