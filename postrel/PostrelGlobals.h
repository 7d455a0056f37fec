// Library-wide state of the mail library and its message texts.
#pragma once

#include <string>

// The mail data folder on the drive, "%c:\Outlook Data\"; set by InitSyncMail.
extern std::string g_strDataFolder;
// Base name of the personal folder file and its index, and the name of the
// attached store's top folder.
extern std::string g_strStoreName;

namespace postrel_text {
inline constexpr const char* kUnableToInstantiate = "Unable to instantiate Outlook.";
inline constexpr const char* kNoMapiNamespace = "Could not find MAPI Namespace.";
inline constexpr const char* kUnableToLoadPst = "Unable to load user personal folder file.";
inline constexpr const char* kCreatePstFailed = "Create Outlook personal file failed.";
inline constexpr const char* kCloseOutlook = "Please close Outlook application, then try again.";
inline constexpr const char* kCreateIndexFailed = "Create Personal Folder Index file failed.";
inline constexpr const char* kOpenIndexFailed = "Open Personal Folder Index file failed.";
}  // namespace postrel_text
