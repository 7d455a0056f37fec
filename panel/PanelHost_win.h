// What a command of the panel's menu may ask of the panel that dispatched it.
// The panel implements it; a tool's command handler takes it, so a tool needs
// nothing else of the panel and its GUI tests can hand in a fake panel.
#pragma once

#include <windows.h>

class IPanelHost {
 public:
  virtual ~IPanelHost() = default;
  virtual HWND PanelWindow() const = 0;  // owner of the tool's dialogs
  virtual void ShowPanel() = 0;
  virtual void HidePanel() = 0;
  virtual void UpdateUsage() = 0;
  virtual void StartTimers(UINT pollPeriodMs) = 0;
  virtual void StopTimers() = 0;
  // The write-protect state of the current unit as the panel last read it
  // (at the drive's arrival and after the menu's toggle).
  virtual bool WriteProtected() const { return false; }
};

// One row's action in the panel's command table.
using PanelCommandHandler = void (*)(IPanelHost& panel);

// The commands of the panel's menus (the internal commands the panel and the
// lock window post are in lock/LockSession.h).
enum PanelCommand : UINT {
  ID_UTILITY = 2000,
  ID_OPTION = 2001,
  ID_EXIT = 2002,
  ID_ZONE_LOGIN = 2003,
  ID_PC_LOCK = 2004,
  ID_MAIL_SYNC = 2005,
  ID_FILE_ENCRYPT = 2006,
  ID_ABOUT = 2007,
  ID_AUTORUN = 2008,
  ID_DOS_BOOT = 2009,
  ID_ZONE_LOGOUT = 2010,
  ID_WRITE_PROTECT = 2011,
  ID_FILE_SYNC = 2012,
  ID_MAIL_LOGOUT = 2013,
  ID_HELP = 2014,
  ID_USER_MANUAL = 2015,
  ID_DISK_PARTITION = 2016,
  ID_UNIT_0 = 2017,
  ID_UNIT_1 = 2018,
};
