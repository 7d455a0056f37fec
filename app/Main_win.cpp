// Tessel.exe: the application object runs the start-up sequence and the
// panel; the program ends when its initialisation returns.
#include <windows.h>

#include "app/LockSettingsStore_win.h"
#include "app/StartupHost_win.h"
#include "app/TesselApp_win.h"
#include "device/USBDisk.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  InstallLockSettingsStore();
  CSystemStartupHost host;
  CTesselApp app(theDisk, theDisk, host);
  return RunApplication(app, instance, commandLine);
}
