// Postrel.dll, the mail library: five functions, exported under the names the
// compiler gives these C++ signatures, called by Tessel from its user-interface
// thread with COM already initialised there. Each answers 1 for success and 0
// for failure; no error leaves the library. The library may show its own
// OK-only message boxes during a call (see docs/postrel.md for recording them
// instead in tests).
#pragma once

#ifdef POSTREL_BUILDING
#define POSTREL_API __declspec(dllexport)
#else
#define POSTREL_API __declspec(dllimport)
#endif

// Sets the data folder "%c:\Outlook Data\" and detaches the drive's store.
POSTREL_API int InitSyncMail(char drive);
// Attaches the account's personal folder file (null or empty: the default account).
POSTREL_API int LoginOutlook(char* account);
// Detaches the store whose top folder is "~ReriZEZ"; 0 when none is attached.
POSTREL_API int LogoutOutlook();
// Copies the PC's Outlook folders to the drive; dates are OLE Automation
// dates, 0.0 meaning not given.
POSTREL_API int CopyMailItem(double from, double to);
// Brings the drive's new and changed items back into Outlook.
POSTREL_API int SyncMailItem();
