// The composition root of tesselctl: the emulated drive when TESSEL_EMULATOR
// names its folder (--drive emu:DIR installs its own), no system drives yet;
// no PC lock waits for a drive on Linux.
#include "device/CompositionRoot.h"
#include "emulator/EmulatorChannel.h"

std::unique_ptr<IDeviceChannel> RootDeviceChannel() {
  return SelectDeviceChannel(OpenNullChannel);
}

ILockSerialStore& RootLockSerialStore() {
  return NoLockSerialStore();
}
