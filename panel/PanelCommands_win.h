// The panel's command table: every command the panel handles, when its main
// menu offers it, and what runs. A feature's row names the feature's
// `RunXxx(IPanelHost&)`; a row without a handler yet stays out of the menu
// and its command does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/PanelHost_win.h"

class CPanelDlg;

// What the menu's conditions look at, read when the menu opens.
struct MenuState {
  uint8_t lunCount = 1;
  uint8_t currentLun = 0;
  char driveLetter = 0;
  char secondDriveLetter = 0;
  uint16_t family = 0;
  uint16_t variant = 0;
  bool wpSwitchPresent = false;
  bool zoneOpen = false;        // private zone of the current unit
  bool writeProtected = false;  // of the current unit
  bool pcLock = false;
  bool autorun = false;
  bool zipPresent = false;
  bool manualPresent = false;
  uint8_t mailState = 0;
};

// How the panel wraps a row's action.
inline constexpr uint8_t kRunPlain = 0;
inline constexpr uint8_t kRunModalWithTimers = 1;  // StopTimers before, StartTimers(3000) after
inline constexpr uint8_t kRunUnlessBusy = 2;       // nothing while IsReadyBoostBusy()

// Texts of rows that are not a plain string of the language table.
inline constexpr int kTextSeparator = -1;
inline constexpr int kTextUnit0 = -2;  // "%c:\" of unit 0
inline constexpr int kTextUnit1 = -3;  // "%c:\" of unit 1

struct CommandRow {
  UINT command;                       // 0 for a separator
  int text;                           // string offset, or one of kText...
  bool (*offered)(const MenuState&);  // in the main menu when true; nullptr: never
  bool (*checked)(const MenuState&);  // the row has a glyph: the check mark when true
  uint8_t run;                        // kRun... flags
  PanelCommandHandler handler;        // a feature's command
  void (CPanelDlg::*own)();           // or one of the panel's own
  bool Built() const { return handler || own; }
};

// The table, in the main menu's order; rows outside the menu follow.
const std::vector<CommandRow>& PanelCommandTable();
const CommandRow* FindCommandRow(UINT command);

// Commands whose conditions hold in `state` (separators as 0), whether their
// handlers are built or not.
std::vector<UINT> OfferedCommands(const MenuState& state);

// One row of the main menu as it is shown.
struct MainMenuEntry {
  bool separator = false;
  std::string text;
  UINT command = 0;
  int image = -1;  // -1 none, 0 blank, 1 check mark
};
// The main menu for `state`: the offered rows whose handlers are built, with
// their texts (`text(offset)` in the language in use). A separator with no
// row after it, or right after another, is left out.
std::vector<MainMenuEntry> MainMenuEntries(const MenuState& state, std::string (*text)(int offset));
