// What the PC lock needs of the settings store, which sits above the
// features (app/Settings_win.h): the lock text font read when the lock window
// is made, and the saves after the lock settings' OK. The program installs
// the store at start (SetLockSettingsStore); until then the font is the
// built-in default and nothing is saved.
#pragma once

#include <windows.h>

#include "base/SettingsBlock.h"

class ILockSettingsStore {
 public:
  virtual ~ILockSettingsStore() = default;
  // The font from "FontHeight" ... "FontName"; an empty face name gives the
  // whole default font (72 points at `logPixelsY`, bold, italic, "Arial").
  virtual void ReadFont(LOGFONTA& font, int logPixelsY) = 0;
  // `LockTime`, `LockText`, `LockPassword` (protected), the five font values,
  // and `Startup` 1 when `setStartup`, into the settings key.
  virtual void WriteLockSettings(const CSettingsBlock& s, const LOGFONTA& font,
                                 bool setStartup) = 0;
};

ILockSettingsStore& LockSettingsStore();
void SetLockSettingsStore(ILockSettingsStore* store);  // not owned; nullptr: none

// The font of the lock text when no value was ever stored.
void DefaultLockFont(LOGFONTA& font, int logPixelsY);
