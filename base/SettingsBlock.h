// The settings mirror carried by the drive object, and the start-up state the
// application keeps there. `CUSBDisk` (device/USBDisk.h) derives from these, so
// every part of the program reads them as fields of `theDisk`.
// Zero-initialised: `theDisk` has static storage.
#pragma once

#include <cstdint>
#include <string>

enum LaunchMode : uint8_t { LAUNCH_NORMAL = 0, LAUNCH_EJECTED = 1, LAUNCH_REMOVED = 2 };
enum MailState : uint8_t { MAIL_NONE = 0, MAIL_READY = 1, MAIL_LOGGED_IN = 2 };

// Mirror of the registry values under "Software\Vorlane\Tessel".
struct CSettingsBlock {
  uint8_t PanelEnable = 0;
  uint8_t Autorun = 0;
  std::string AutorunJob;
  uint8_t PCLock = 0;
  uint8_t LockTime = 0;
  std::string LockText;
  std::string LockPassword;  // plain text in memory; protected in the registry
  uint8_t lockActive = 0;    // set by the panel while a PC lock is active
  uint8_t AlwaysOnTop = 0;
  uint8_t PromptEnable = 0;
  uint8_t Startup = 0;
  int32_t SelectedLanguage = 0;      // language offset in use: 0, 500 ... 5000
  int32_t systemLanguageOffset = 0;  // offset of the system default language
  uint8_t DoNotSelLang = 0;
};

// How this instance was started and which optional libraries are beside it.
struct CAppState {
  uint8_t launchMode = LAUNCH_NORMAL;
  uint8_t zipPresent = 0;
  uint8_t mailState = MAIL_NONE;
  uint8_t keyHookPresent = 0;
  uint8_t manualPresent = 0;
};
