// Templates and control ids of the file tools' dialogs (FileTools.rc).
#pragma once

// File encryption
#define IDD_FILE_ENCRYPT 154
#define IDC_ENC_DECRYPT 187
#define IDC_ENC_REPLACE 194
#define IDC_ENC_PASSWORD 195
#define IDC_ENC_PROGRESS 197
#define IDC_ENC_PASSWORD_LABEL 201

// Password hint
#define IDD_ZIP_HINT 226
#define IDC_HINT_EDIT 1115
#define IDC_HINT_LABEL 1119
#define IDC_HINT_NOTE 1120

// Password prompt of a container
#define IDD_FILE_PASSWORD 162
#define IDC_FPW_FILE 1035
#define IDC_FPW_PASSWORD_LABEL 1036
#define IDC_FPW_HINT_LABEL 1037
#define IDC_FPW_PASSWORD 1038
#define IDC_FPW_HINT 1039

// Folder synchronisation: settings
#define IDD_SYNC_SETTINGS 185
#define IDC_SYNC_FOLDER 1055
#define IDC_SYNC_DOCUMENTS 1056
#define IDC_SYNC_FAVORITES 1057
#define IDC_SYNC_PC_PATH 1058
#define IDC_SYNC_USB_PATH 1059
#define IDC_SYNC_PC_BROWSE 1060
#define IDC_SYNC_USB_BROWSE 1062

// Folder synchronisation: the list and the copy
#define IDD_SYNC_STATUS 188
#define IDC_STATUS_LIST 1062
#define IDC_STATUS_PC_LABEL 1064
#define IDC_STATUS_USB_LABEL 1065
#define IDC_STATUS_PROGRESS 1066
