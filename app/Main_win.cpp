// Tessel.exe: the application object runs the start-up sequence and the
// panel; the program ends when its initialisation returns.
#include <windows.h>

#include "app/LockSettingsStore_win.h"
#include "app/StartupHost_win.h"
#include "app/TesselApp_win.h"
#include "device/USBDisk.h"
#include "mailui/MailLibrary.h"
#include "postrel/Postrel.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  InstallLockSettingsStore();
  // Postrel's five functions, imported by name: the program starts only with
  // the library beside it.
  TheMailLibrary() = {InitSyncMail, LoginOutlook, LogoutOutlook, CopyMailItem, SyncMailItem};
  CSystemStartupHost host;
  CTesselApp app(theDisk, theDisk, host);
  return RunApplication(app, instance, commandLine);
}
