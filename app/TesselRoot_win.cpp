// The composition root of Tessel.exe: the emulated drive when TESSEL_EMULATOR
// names its folder, else the drives of the system; LockSN in the registry.
#include "device/CompositionRoot.h"
#include "device/LockSerialStore_win.h"
#include "device/WinDeviceChannel_win.h"
#include "emulator/EmulatorChannel.h"

std::unique_ptr<IDeviceChannel> RootDeviceChannel() {
  return SelectDeviceChannel(OpenWindowsChannel);
}

ILockSerialStore& RootLockSerialStore() {
  return RegistryLockSerialStore();
}
