// The composition root of the test programs: the program's own choice on each
// system (the emulated drive when TESSEL_EMULATOR names its folder, else the
// system's channel; LockSN in the registry on Windows), so tests that install
// no fake run as the program would. Tests install their fakes over it.
#include "device/CompositionRoot.h"
#include "emulator/EmulatorChannel.h"

#ifdef _WIN32
#include "device/LockSerialStore_win.h"
#include "device/WinDeviceChannel_win.h"

std::unique_ptr<IDeviceChannel> RootDeviceChannel() {
  return SelectDeviceChannel(OpenWindowsChannel);
}

ILockSerialStore& RootLockSerialStore() {
  return RegistryLockSerialStore();
}
#else
std::unique_ptr<IDeviceChannel> RootDeviceChannel() {
  return SelectDeviceChannel(OpenNullChannel);
}

ILockSerialStore& RootLockSerialStore() {
  return NoLockSerialStore();
}
#endif
