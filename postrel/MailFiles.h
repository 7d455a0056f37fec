// Where the mail library keeps an account's files on the drive, and the empty
// personal folder file it starts every copy from.
//
//   data folder     g_strDataFolder                 "X:\Outlook Data\"
//   account folder  data folder + account + "\"
//   store file      account folder + "~ReriZEZ.pst"
//   index file      account folder + "~ReriZEZ.upi"
#pragma once

#include <string>

// Computer name and user name joined by a hyphen: the account of a PC user.
std::string DefaultAccountName();
// A null or empty name means the default account.
std::string GetAccountFolder(const char* name);
std::string GetPstPath(const char* name);
std::string GetUpiPath(const char* name);
// Creates every missing folder along path (separators '\' and '/'), passing
// over a drive root "X:\" and a leading "\\". Stops at the first folder that
// can be neither created nor found.
void MakeDirectories(const std::string& path);
// Replaces the default account's personal folder file with the embedded
// template. 1 on success; 0 after showing why.
int WritePstTemplate();
