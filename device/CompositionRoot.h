// What every executable (Tessel.exe, tesselctl, a test program) supplies in
// one file of its own, its composition root: the device channel and the
// LockSN store its drive object uses. The drive object knows no channel or
// store by name; it asks these on first use, which may be during static
// initialisation (`theDisk`), unless a test installed its own first
// (SetDeviceChannel, SetLockSerialStore).
#pragma once

#include <memory>

#include "device/DeviceChannel.h"
#include "device/LockSerialStore.h"

// A new channel; called once per process, under a lock.
std::unique_ptr<IDeviceChannel> RootDeviceChannel();
// The store; the root keeps it for the lifetime of the process.
ILockSerialStore& RootLockSerialStore();
