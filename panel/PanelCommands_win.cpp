#include "panel/PanelCommands_win.h"

#include <cstdio>

#include "base/SettingsBlock.h"
#include "boottools/AutorunHost_win.h"
#include "boottools/BootToolsCommands_win.h"
#include "device/ControllerIds.h"
#include "filetools/FileToolsCommands_win.h"
#include "lock/LockCommands_win.h"
#include "lock/LockSession.h"
#include "mailui/MailCommands_win.h"
#include "panel/PanelDlg.h"
#include "zone/ZoneCommands_win.h"

namespace {

// Conditions of the main menu's rows.
bool Always(const MenuState&) {
  return true;
}
bool TwoUnits(const MenuState& s) {
  return s.lunCount == 2;
}
bool OnUnit0(const MenuState& s) {
  return s.currentLun == 0;
}
bool OnUnit1(const MenuState& s) {
  return s.currentLun == 1;
}
bool WriteProtectRow(const MenuState& s) {
  return s.family != FAMILY_C && !s.wpSwitchPresent;
}
bool WriteProtectOn(const MenuState& s) {
  return s.writeProtected;
}
bool ZoneOpen(const MenuState& s) {
  return s.zoneOpen;
}
bool ZoneClosed(const MenuState& s) {
  return !s.zoneOpen;
}
bool PartitionRow(const MenuState& s) {
  return (s.family == FAMILY_B || s.variant == VARIANT_M) && !s.writeProtected;
}
bool PcLock(const MenuState& s) {
  return s.pcLock;
}
bool ZipPresent(const MenuState& s) {
  return s.zipPresent;
}
bool AutorunRow(const MenuState& s) {
  return !s.zoneOpen && s.autorun;
}
bool MailReady(const MenuState& s) {
  return s.mailState == MAIL_READY;
}
bool MailLoggedIn(const MenuState& s) {
  return s.mailState == MAIL_LOGGED_IN;
}
bool HelpRow(const MenuState&) {
  return TESSEL_SUPPORT_URL[0] != 0;
}
bool ManualRow(const MenuState& s) {
  return s.manualPresent;
}

// Help opens the support page of the build; User Manual opens the manual in
// the home folder, the program's working folder, through the same launcher.
void RunHelp(IPanelHost&) {
  LaunchTarget(true, TESSEL_SUPPORT_URL);
}
void RunUserManual(IPanelHost&) {
  LaunchTarget(false, "\"User_Manual.pdf\"");
}

constexpr uint8_t kTimers = kRunModalWithTimers;
constexpr uint8_t kBusyTimers = kRunUnlessBusy | kRunModalWithTimers;
constexpr uint8_t kBusy = kRunUnlessBusy;

// clang-format off
const std::vector<CommandRow> kTable = {
  // command         text            offered when     check mark      run          feature          panel's own
  {ID_UNIT_0,          kTextUnit0,     TwoUnits,        OnUnit0,        kRunPlain,   nullptr,         &CPanelDlg::SwitchToUnit0},
  {ID_UNIT_1,          kTextUnit1,     TwoUnits,        OnUnit1,        kRunPlain,   nullptr,         &CPanelDlg::SwitchToUnit1},
  {0,                  kTextSeparator, TwoUnits,        nullptr,        kRunPlain,   nullptr,         nullptr},
  {ID_ABOUT,           7,              Always,          nullptr,        kRunPlain,   nullptr,         &CPanelDlg::RunAbout},
  {ID_OPTION,          1,              Always,          nullptr,        kRunPlain,   nullptr,         &CPanelDlg::RunOptions},
  {ID_WRITE_PROTECT,   11,             WriteProtectRow, WriteProtectOn, kBusy,       nullptr,         &CPanelDlg::ToggleWriteProtect},
  {0,                  kTextSeparator, Always,          nullptr,        kRunPlain,   nullptr,         nullptr},
  {ID_ZONE_LOGOUT,     10,             ZoneOpen,        nullptr,        kTimers,     RunZoneLogout,   nullptr},
  {ID_ZONE_LOGIN,      3,              ZoneClosed,      nullptr,        kBusyTimers, RunZoneLogin,    nullptr},
  {ID_DISK_PARTITION,  16,             PartitionRow,    nullptr,        kBusyTimers, RunDiskPartition, nullptr},
  {ID_PC_LOCK,         4,              PcLock,          nullptr,        kTimers,     RunLockSettings, nullptr},
  {ID_FILE_ENCRYPT,    6,              ZipPresent,      nullptr,        kTimers,     RunFileEncryption, nullptr},
  {ID_AUTORUN,         8,              AutorunRow,      nullptr,        kTimers,     RunAutorun,      nullptr},
  {ID_DOS_BOOT,        9,              ZoneClosed,      nullptr,        kBusyTimers, RunDosBoot,      nullptr},
  {ID_FILE_SYNC,       12,             Always,          nullptr,        kTimers,     RunFileSynchronize, nullptr},
  {ID_MAIL_SYNC,       5,              MailReady,       nullptr,        kTimers,     RunMailSynchronize, nullptr},
  {ID_MAIL_LOGOUT,     13,             MailLoggedIn,    nullptr,        kRunPlain,   RunMailLogout,   nullptr},
  {0,                  kTextSeparator, Always,          nullptr,        kRunPlain,   nullptr,         nullptr},
  {ID_HELP,            14,             HelpRow,         nullptr,        kRunPlain,   RunHelp,         nullptr},
  {ID_USER_MANUAL,     15,             ManualRow,       nullptr,        kRunPlain,   RunUserManual,   nullptr},
  // Not in the main menu: the tray menu's, the panel's buttons', internal.
  {ID_UTILITY,         0,              nullptr,         nullptr,        kRunPlain,   nullptr,         &CPanelDlg::ToggleUtility},
  {ID_EXIT,            2,              nullptr,         nullptr,        kRunPlain,   nullptr,         &CPanelDlg::Exit},
  {ID_RUN_AUTORUN_JOB, 0,              nullptr,         nullptr,        kRunPlain,   RunStoredAutorunJob, nullptr},
};
// clang-format on

}  // namespace

const std::vector<CommandRow>& PanelCommandTable() {
  return kTable;
}

const CommandRow* FindCommandRow(UINT command) {
  if (command == 0) return nullptr;
  for (const CommandRow& row : kTable)
    if (row.command == command) return &row;
  return nullptr;
}

std::vector<UINT> OfferedCommands(const MenuState& state) {
  std::vector<UINT> out;
  for (const CommandRow& row : kTable)
    if (row.offered && row.offered(state)) out.push_back(row.command);
  return out;
}

std::vector<MainMenuEntry> MainMenuEntries(const MenuState& state,
                                           std::string (*text)(int offset)) {
  std::vector<MainMenuEntry> out;
  for (const CommandRow& row : kTable) {
    if (!row.offered || !row.offered(state)) continue;
    MainMenuEntry e;
    if (row.text == kTextSeparator) {
      if (out.empty() || out.back().separator) continue;
      e.separator = true;
      out.push_back(e);
      continue;
    }
    if (!row.Built()) continue;
    e.command = row.command;
    if (row.text == kTextUnit0 || row.text == kTextUnit1) {
      // The first row always names unit 0: `driveLetter` follows the current unit.
      const bool unit0 = row.text == kTextUnit0;
      const char letter =
          (unit0 == (state.currentLun == 0)) ? state.driveLetter : state.secondDriveLetter;
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "%c:\\", letter ? letter : '?');
      e.text = buffer;
    } else {
      e.text = text(row.text);
    }
    if (row.checked) e.image = row.checked(state) ? 1 : 0;
    out.push_back(e);
  }
  while (!out.empty() && out.back().separator) out.pop_back();
  return out;
}
