// LockSN in the registry (device/LockSerialStore_win.cpp), for the composition
// root of a Windows program.
#pragma once

#include "device/LockSerialStore.h"

ILockSerialStore& RegistryLockSerialStore();
