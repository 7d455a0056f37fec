// The settings store's side of the PC lock: ReadLockFont and
// WriteLockSettings behind the lock's ILockSettingsStore.
#pragma once

#include "lock/LockSettingsStore_win.h"

// Installs the registry store for the PC lock (the program does at start).
void InstallLockSettingsStore();
