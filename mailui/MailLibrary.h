// The mail library's five functions as the mail front end calls them. The
// program's start fills them with Postrel's imports; GUI tests give fakes or
// the real library. A function left null answers 0.
#pragma once

struct MailLibrary {
  int (*initSyncMail)(char drive) = nullptr;
  int (*loginOutlook)(char* account) = nullptr;
  int (*logoutOutlook)() = nullptr;
  int (*copyMailItem)(double from, double to) = nullptr;
  int (*syncMailItem)() = nullptr;

  int InitSyncMail(char drive) const { return initSyncMail ? initSyncMail(drive) : 0; }
  int LoginOutlook(char* account) const { return loginOutlook ? loginOutlook(account) : 0; }
  int LogoutOutlook() const { return logoutOutlook ? logoutOutlook() : 0; }
  int CopyMailItem(double from, double to) const {
    return copyMailItem ? copyMailItem(from, to) : 0;
  }
  int SyncMailItem() const { return syncMailItem ? syncMailItem() : 0; }
};

// The one the menu commands use.
MailLibrary& TheMailLibrary();
