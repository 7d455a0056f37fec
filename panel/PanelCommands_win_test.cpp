// The command table: which rows the main menu offers in each drive state,
// and how the built rows become the menu's entries.
#include "panel/PanelCommands_win.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/SettingsBlock.h"
#include "device/ControllerIds.h"

namespace {

bool Has(const std::vector<UINT>& v, UINT c) {
  return std::find(v.begin(), v.end(), c) != v.end();
}

std::string Offset(int n) {
  return "t" + std::to_string(n);
}

MenuState FamilyB() {
  MenuState s;
  s.family = FAMILY_B;
  s.driveLetter = 'G';
  return s;
}

}  // namespace

TEST(PanelCommands, RowsOfferedPerDriveState) {
  struct Case {
    const char* name;
    MenuState state;
    std::vector<UINT> present, absent;
  };
  MenuState open = FamilyB();
  open.zoneOpen = true;
  open.autorun = true;
  MenuState closedAutorun = FamilyB();
  closedAutorun.autorun = true;
  MenuState wp = FamilyB();
  wp.writeProtected = true;
  MenuState familyC = FamilyB();
  familyC.family = FAMILY_C;
  MenuState wpSwitch = FamilyB();
  wpSwitch.wpSwitchPresent = true;
  MenuState variantM = FamilyB();
  variantM.family = FAMILY_A;
  variantM.variant = VARIANT_M;
  MenuState familyA = FamilyB();
  familyA.family = FAMILY_A;
  MenuState extras = FamilyB();
  extras.pcLock = extras.zipPresent = extras.manualPresent = true;
  extras.mailState = MAIL_READY;
  MenuState mailIn = FamilyB();
  mailIn.mailState = MAIL_LOGGED_IN;
  const Case cases[] = {
      {"zone open", open, {ID_ZONE_LOGOUT}, {ID_ZONE_LOGIN, ID_AUTORUN, ID_DOS_BOOT}},
      {"zone closed", closedAutorun, {ID_ZONE_LOGIN, ID_AUTORUN, ID_DOS_BOOT}, {ID_ZONE_LOGOUT}},
      {"write protected", wp, {ID_WRITE_PROTECT}, {ID_DISK_PARTITION}},
      {"family C", familyC, {}, {ID_WRITE_PROTECT, ID_DISK_PARTITION}},
      {"switch on the drive", wpSwitch, {ID_DISK_PARTITION}, {ID_WRITE_PROTECT}},
      {"variant M", variantM, {ID_DISK_PARTITION}, {}},
      {"family A", familyA, {ID_WRITE_PROTECT}, {ID_DISK_PARTITION}},
      {"plain",
       FamilyB(),
       {ID_ABOUT, ID_OPTION, ID_FILE_SYNC},
       {ID_PC_LOCK, ID_FILE_ENCRYPT, ID_MAIL_SYNC, ID_MAIL_LOGOUT, ID_AUTORUN, ID_UNIT_0, ID_UNIT_1,
        ID_USER_MANUAL, ID_UTILITY, ID_EXIT}},
      {"extras",
       extras,
       {ID_PC_LOCK, ID_FILE_ENCRYPT, ID_MAIL_SYNC, ID_USER_MANUAL},
       {ID_MAIL_LOGOUT}},
      {"mail logged in", mailIn, {ID_MAIL_LOGOUT}, {ID_MAIL_SYNC}},
  };
  for (const Case& c : cases) {
    const std::vector<UINT> offered = OfferedCommands(c.state);
    for (UINT id : c.present) EXPECT_TRUE(Has(offered, id)) << c.name << ": " << id;
    for (UINT id : c.absent) EXPECT_FALSE(Has(offered, id)) << c.name << ": " << id;
  }
}

TEST(PanelCommands, TwoUnitsNameBothLettersAndMarkTheCurrentOne) {
  for (uint8_t lun : {0, 1}) {
    MenuState s = FamilyB();
    s.lunCount = 2;
    s.currentLun = lun;
    // `driveLetter` follows the current unit.
    s.driveLetter = lun == 0 ? 'G' : 'H';
    s.secondDriveLetter = lun == 0 ? 'H' : 'G';
    const std::vector<MainMenuEntry> menu = MainMenuEntries(s, &Offset);
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(menu[0].text, "G:\\");
    EXPECT_EQ(menu[0].command, unsigned(ID_UNIT_0));
    EXPECT_EQ(menu[0].image, lun == 0 ? 1 : 0);
    EXPECT_EQ(menu[1].text, "H:\\");
    EXPECT_EQ(menu[1].image, lun == 1 ? 1 : 0);
    EXPECT_TRUE(menu[2].separator);
  }
}

TEST(PanelCommands, MenuEntriesTextsCheckMarkAndRowsNotBuilt) {
  MenuState s = FamilyB();
  s.writeProtected = true;
  const std::vector<MainMenuEntry> menu = MainMenuEntries(s, &Offset);
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.front().text, "t7");  // About first with one unit
  EXPECT_FALSE(menu.back().separator);
  for (size_t i = 1; i < menu.size(); ++i) EXPECT_FALSE(menu[i].separator && menu[i - 1].separator);
  for (const MainMenuEntry& e : menu) {
    if (e.separator) continue;
    const CommandRow* row = FindCommandRow(e.command);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->Built()) << e.command;  // a row without a handler stays out
    if (e.command == ID_WRITE_PROTECT) {
      EXPECT_EQ(e.image, 1);
    }
  }
  EXPECT_EQ(FindCommandRow(0), nullptr);
  EXPECT_EQ(FindCommandRow(2500), nullptr);
}
