// Login, logout, wrong passwords and erasure, write protection and the
// password change, run against the emulated controller of every family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "zone/ZoneTestSupport_test.h"

namespace {

using namespace zonetest;

class PrivateZone : public ZoneTest {};

TEST(HintLinesTest, BreaksAfterEvery14thCharacter) {
  const struct {
    std::string hint, shown;
  } cases[] = {
      {"", ""},
      {"short", "short"},
      {"abcdefghijklmn", "abcdefghijklmn"},
      {"abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmn\r\nopqrstuvwxyz12\r\n34"},
      {std::string(32, 'x'), std::string(14, 'x') + "\r\n" + std::string(14, 'x') + "\r\nxxxx"},
  };
  for (const auto& c : cases) EXPECT_EQ(HintLines(c.hint), c.shown) << c.hint;
}

TEST_F(PrivateZone, LoginSwitchesTheZoneLeavesTheShortcutAndLogoutClosesIt) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    Create(f);
    host_.links.clear();
    const LoginDialogState st = PrepareLoginDialog(Z());
    ASSERT_TRUE(st.found);
    EXPECT_TRUE(st.zonePresent);
    EXPECT_EQ(st.passwordLimit, f.family == emu::Family::B || f.variant == emu::Variant::M ? 16 : 8);
    SetPassword("", "pw1", "my hint");

    ASSERT_EQ(Login(Z(), "pw1"), LoginResult::LoggedIn);
    EXPECT_EQ(ui_.messages.back().kind, MSG_SUCCESS);
    EXPECT_EQ(LastMessage(), T(zonetext::kLoginDone));
    EXPECT_TRUE(ZoneOpen());
    ASSERT_EQ(host_.links.size(), 1u);
    EXPECT_EQ(host_.links[0].path, std::string(1, D().driveLetter) + ":\\Logout.lnk");
    EXPECT_EQ(host_.links[0].target, host_.ProgramPath());
    EXPECT_EQ(host_.links[0].arguments, "-o");
    if (f.secure) { EXPECT_NE(KeyRegisters(), std::vector<uint8_t>(32, 0)); }

    // The hint read back by a new dialog, as another PC would see it.
    Reopen();
    PrepareLoginDialog(Z());
    EXPECT_STREQ(D().hint, "my hint");

    EXPECT_TRUE(LogoutFromMenu(Z()));
    EXPECT_EQ(LastMessage(), T(zonetext::kLogoutDone));
    EXPECT_FALSE(ZoneOpen());
    if (f.secure) { EXPECT_EQ(KeyRegisters(), std::vector<uint8_t>(32, 0)); }
  }
}

TEST_F(PrivateZone, WrongPasswordsCountOnTheDriveWarnAtFiveAndEraseFromSix) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    Create(f);
    SetPassword("", "pw1", "hint");
    uint32_t start = 0, size = 0;
    ASSERT_TRUE(D().FindDrive());
    ASSERT_TRUE(PrivateZoneExtent(D(), 0, &start, &size));
    D().CloseDevice();

    // A file's sectors in the zone, written while logged in.
    ASSERT_EQ(Login(Z(), "pw1"), LoginResult::LoggedIn);
    std::vector<uint8_t> data(512 * 8, 0x5A);
    ASSERT_TRUE(D().FindDrive());
    ASSERT_TRUE(D().WriteSectors(data.data(), 200, 8));
    D().CloseDevice();
    ASSERT_TRUE(LogoutFromMenu(Z()));

    ui_.messages.clear();
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(Login(Z(), "wrong"), LoginResult::Stay);
      EXPECT_EQ(LastMessage(), T(zonetext::kIncorrectPassword));
      Replug();  // the count stays on the drive
      Reopen();
      EXPECT_EQ(WrongCount(), i);
    }
    EXPECT_EQ(Login(Z(), "wrong"), LoginResult::Stay);
    EXPECT_EQ(LastMessage(), kFiveWrongWarning);
    EXPECT_TRUE(ui_.waits.empty());

    const size_t before = ui_.messages.size();
    EXPECT_EQ(Login(Z(), "wrong"), LoginResult::Stay);
    ASSERT_EQ(ui_.waits.size(), 1u);
    EXPECT_EQ(ui_.waits[0], kEraseWaitText);
    EXPECT_EQ(ui_.messages.size(), before);  // the erasure shows only its popup
    EXPECT_EQ(WrongCount(), 6);

    // The empty password opens a fresh, empty zone; the file is gone.
    ASSERT_EQ(Login(Z(), ""), LoginResult::LoggedIn);
    EXPECT_EQ(WrongCount(), 0);
    std::vector<uint8_t> read(512 * 8);
    ASSERT_TRUE(D().FindDrive());
    ASSERT_TRUE(D().ReadSectors(read.data(), 200, 8));
    D().CloseDevice();
    EXPECT_NE(read, data);
    std::string label;
    EXPECT_TRUE(FsckZone(0, true, &label));
    EXPECT_EQ(label, "EmptyVolume");
    PrepareLoginDialog(Z());
    EXPECT_STREQ(D().hint, "");
    ASSERT_TRUE(LogoutFromMenu(Z()));

    // Every wrong password from the sixth on erases again.
    ASSERT_TRUE(D().FindDrive());
    uint8_t s[512];
    ASSERT_TRUE(D().ReadConfig(s, D().configSelector));
    s[105] = 6;
    ASSERT_TRUE(D().WriteConfig(s, D().configSelector));
    D().CloseDevice();
    EXPECT_EQ(Login(Z(), "wrong"), LoginResult::Stay);
    EXPECT_EQ(ui_.waits.size(), 2u);
    EXPECT_EQ(WrongCount(), 7);
    ui_.waits.clear();
  }
}

TEST_F(PrivateZone, NoPrivateZoneHidesLoginAndALoginAnswersItIsAbsent) {
  Create(kFamilies[2], 16ull << 20, 0);
  const LoginDialogState st = PrepareLoginDialog(Z());
  EXPECT_TRUE(st.found);
  EXPECT_FALSE(st.zonePresent);
  EXPECT_EQ(Login(Z(), ""), LoginResult::LoggedIn);
  EXPECT_EQ(LastMessage(), T(zonetext::kNoPrivateZone));
  EXPECT_EQ(ui_.messages.back().kind, MSG_FAILURE);
  EXPECT_TRUE(host_.links.empty());
  EXPECT_FALSE(ZoneOpen());
}

TEST_F(PrivateZone, ABusyVolumeRefusesLoginAndLogoutAndChangesNothing) {
  Create(kFamilies[3]);
  Fault(emu::FaultKind::Lock, -1, 0, -1);
  EXPECT_EQ(Login(Z(), "wrong"), LoginResult::Stay);
  EXPECT_EQ(LastMessage(), T(zonetext::kLoginInUse));
  EXPECT_EQ(WrongCount(), 0);  // not counted
  EXPECT_FALSE(ZoneOpen());
  ClearFaults();

  ASSERT_EQ(Login(Z(), ""), LoginResult::LoggedIn);
  Fault(emu::FaultKind::Lock, -1, 0, -1);
  EXPECT_FALSE(LogoutFromMenu(Z()));
  EXPECT_EQ(LastMessage(), T(zonetext::kLogoutInUse));
  EXPECT_TRUE(ZoneOpen());
  EXPECT_NE(KeyRegisters(), std::vector<uint8_t>(32, 0));
}

TEST_F(PrivateZone, TheShortcutStartedFromTheSecondUnitLogsOutUnitOne) {
  Create(kFamilies[3], 32ull << 20, 4ull << 20, 2);
  Reopen(1);
  ASSERT_EQ(Login(Z(), ""), LoginResult::LoggedIn);
  ASSERT_TRUE(ZoneOpen());
  ASSERT_TRUE(D().FindDrive());
  const char second = D().driveLetter;
  D().CloseDevice();

  // A new process, started with "-o" in the second unit's root.
  Reopen(0);
  host_.cwd = std::string(1, second) + ":\\";
  EXPECT_TRUE(LogoutFromShortcut(Z()));
  EXPECT_EQ(D().currentLun, 1);
  EXPECT_EQ(host_.leftDrive, 1);
  EXPECT_EQ(LastMessage(), T(zonetext::kLogoutDone));
  EXPECT_FALSE(ZoneOpen());
  EXPECT_EQ(KeyRegisters(), std::vector<uint8_t>(32, 0));
}

TEST_F(PrivateZone, SecureZoneDataIsCipherTextAndFollowsThePasswordChange) {
  Create(kFamilies[3]);
  ASSERT_EQ(Login(Z(), ""), LoginResult::LoggedIn);
  std::vector<uint8_t> data(512 * 4);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>("Tessel private data "[i % 20]);
  ASSERT_TRUE(D().FindDrive());
  ASSERT_TRUE(D().WriteSectors(data.data(), 300, 4));
  D().CloseDevice();
  ASSERT_TRUE(LogoutFromMenu(Z()));
  const std::vector<char> flash = FlashImage();
  EXPECT_EQ(std::search(flash.begin(), flash.end(), data.begin(), data.begin() + 64), flash.end());

  auto readBack = [&](const std::string& password) {
    std::vector<uint8_t> read(data.size());
    if (Login(Z(), password) != LoginResult::LoggedIn) return std::vector<uint8_t>();
    EXPECT_TRUE(D().FindDrive());
    EXPECT_TRUE(D().ReadSectors(read.data(), 300, 4));
    D().CloseDevice();
    EXPECT_TRUE(LogoutFromMenu(Z()));
    return read;
  };
  SetPassword("", "new secret", "hint");
  EXPECT_EQ(readBack("new secret"), data);
  EXPECT_TRUE(readBack("").empty());  // the old password no longer opens it
  EXPECT_EQ(LastMessage(), T(zonetext::kIncorrectPassword));

  // After six wrong passwords the data is gone for good under the new keys.
  for (int i = WrongCount(); i < 6; ++i) Login(Z(), "guess");
  const std::vector<uint8_t> after = readBack("");
  ASSERT_FALSE(after.empty());
  EXPECT_NE(after, data);
  EXPECT_TRUE(readBack("new secret").empty());
}

TEST_F(PrivateZone, NewPasswordRulesPerController) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    Create(f);
    const bool records = f.family == emu::Family::B || f.variant == emu::Variant::M;
    ASSERT_TRUE(CheckButtonPassword(Z(), ""));
    const struct {
      std::string pw, repeat;
      bool stored;
    } cases[] = {
        {std::string(9, 'p'), std::string(9, 'p'), records},
        {std::string(17, 'p'), std::string(17, 'p'), false},
        {"abc", "abd", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
      if (f.secure) {
        ASSERT_TRUE(CheckButtonPassword(Z(), ""));
      }
      EXPECT_EQ(StoreNewPassword(Z(), c.pw, c.repeat, "h"), c.stored) << c.pw;
      EXPECT_EQ(LastMessage(), T(c.stored ? zonetext::kNewPasswordSet : zonetext::kIncorrectNewPassword));
      if (c.stored && !c.pw.empty()) SetPassword(c.pw, "");
    }
    // A shorter hint leaves nothing of the longer one.
    SetPassword("", "x", "a long hint");
    SetPassword("x", "x", "ab");
    Reopen();
    PrepareLoginDialog(Z());
    EXPECT_EQ(std::string(D().hint, sizeof D().hint), std::string("ab") + std::string(31, '\0'));
    // A wrong old password is counted like any other.
    EXPECT_FALSE(CheckButtonPassword(Z(), "y"));
    EXPECT_EQ(LastMessage(), T(zonetext::kIncorrectPassword));
    EXPECT_EQ(WrongCount(), 1);
    EXPECT_TRUE(CheckButtonPassword(Z(), "x"));
    EXPECT_EQ(WrongCount(), 0);
  }
}

TEST_F(PrivateZone, FifthWrongPasswordOfTheOtherButtonsWarnsWithItsText) {
  Create(kFamilies[2]);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(CheckButtonPassword(Z(), "bad"));
  EXPECT_FALSE(CheckButtonPassword(Z(), "bad"));
  EXPECT_EQ(LastMessage(), T(zonetext::kFiveWrong));
}

TEST_F(PrivateZone, SecureEraseKeysComeFromTheRandomSource) {
  // Two erasures at the same virtual minute give different keys: they are
  // not derived from the time.
  Create(kFamilies[3]);
  std::vector<std::vector<uint8_t>> records;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ErasePrivateZone(Z()));
    uint8_t s[512];
    ASSERT_TRUE(D().FindDrive());
    ASSERT_TRUE(D().ReadConfig(s, 2));
    D().CloseDevice();
    records.emplace_back(s + 3, s + 3 + 32);
  }
  EXPECT_NE(records[0], records[1]);
}

}  // namespace
