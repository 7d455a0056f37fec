// The lock settings dialog and the password prompt under Wine on Xvfb,
// driven through window messages. The language comes from
// TESSEL_UI_LANGUAGE (ctest runs the program once per screenshot language,
// under that language's locale); each dialog leaves a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "app/LockSettingsStore_win.h"
#include "app/Settings_win.h"
#include "device/USBDisk.h"
#include "lock/LockCommands_win.h"
#include "lock/LockRes.h"
#include "lock/PasswordDlg.h"
#include "lock/RecordingSessionEnd_test.h"
#include "lock/StartupEntry_win.h"
#include "ui/GuiTest_win.h"

namespace {

int Language() {
  const char* v = std::getenv("TESSEL_UI_LANGUAGE");
  return v ? std::atoi(v) : 0;
}

std::string Tag() {
  switch (Language()) {
    case 1000:
      return "ja";
    case 4500:
      return "de";
    case 5000:
      return "ru";
    default:
      return "en";
  }
}

void Command(HWND dialog, int id, int code = BN_CLICKED) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Chooses period list entry `entry` as the user would (selection, then the
// notification the list sends when it closes on a choice).
void ChoosePeriod(HWND dialog, int entry) {
  SendDlgItemMessageA(dialog, IDC_LOCK_PERIOD, CB_SETCURSEL, entry, 0);
  Command(dialog, IDC_LOCK_PERIOD, CBN_SELENDOK);
}

bool Checked(HWND dialog) {
  return IsDlgButtonChecked(dialog, IDC_LOCK_POWER_DOWN) == BST_CHECKED;
}
bool CheckEnabled(HWND dialog) {
  return IsWindowEnabled(GetDlgItem(dialog, IDC_LOCK_POWER_DOWN));
}

std::string ItemText(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// The popup this thread's modal loop shows: the password prompt.
HWND FindThreadDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) {
        char cls[16] = {};
        GetClassNameA(h, cls, sizeof cls);
        if (std::string(cls) == "#32770" && IsWindowVisible(h)) {
          *reinterpret_cast<HWND*>(p) = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

bool QueryValue(HKEY root, const char* path, const char* name, std::string& data, DWORD* type) {
  CRegKey key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
  char buffer[1024] = {};
  DWORD size = sizeof buffer;
  if (RegQueryValueExA(key.Get(), name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    return false;
  data.assign(buffer, size);
  return true;
}

class LockSettingsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    theDisk.SelectedLanguage = Language();
    InstallLockSettingsStore();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane");
    CreateSettingsWithDefaults();
    settings_.SelectedLanguage = Language();
    settings_.LockText = "Lock";
    settings_.LockPassword = "7264";
    std::strcpy(font_.lfFaceName, "Arial");
    font_.lfHeight = -96;
  }
  void TearDown() override {
    // A Run value left behind would start this test program at the
    // prefix's next session.
    SetStartupEntry(false);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane");
  }

  INT_PTR Run(const std::function<void(HWND)>& act, bool hidePassword = false) {
    HWND found = nullptr;
    return DriveModal([&] { return EditLockSettings(nullptr, settings_, font_, hidePassword); },
                      [&] {
                        if (!found) found = FindThreadDialog();
                        return found;
                      },
                      act);
  }

  CSettingsBlock settings_;
  LOGFONTA font_{};
  CRecordingSessionEnd session_;
};

TEST_F(LockSettingsGui, TheCheckBoxFollowsThePeriodList) {
  settings_.LockTime = 0;
  struct State {
    LRESULT selected;
    bool enabled, checked;
  } states[4]{};
  const INT_PTR result = Run([&](HWND d) {
    auto look = [&](int i) {
      states[i] = {SendDlgItemMessageA(d, IDC_LOCK_PERIOD, CB_GETCURSEL, 0, 0), CheckEnabled(d),
                   Checked(d)};
    };
    look(0);
    ChoosePeriod(d, 3);
    look(1);
    CheckDlgButton(d, IDC_LOCK_POWER_DOWN, BST_CHECKED);
    look(2);
    ChoosePeriod(d, 0);
    look(3);
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(states[0].selected, 0);
  EXPECT_FALSE(states[0].enabled);
  EXPECT_TRUE(states[1].enabled);
  EXPECT_TRUE(states[2].checked);
  EXPECT_FALSE(states[3].enabled);  // "Disable" again unchecks and disables
  EXPECT_FALSE(states[3].checked);
  EXPECT_EQ(session_.powerDowns, 0);
}

TEST_F(LockSettingsGui, OkStoresTheSettingsAndPowerDownAndLockShutsDown) {
  settings_.LockTime = 1;
  font_.lfCharSet = SHIFTJIS_CHARSET;  // as the font chooser may give it
  std::string labels[3], periods[8];
  bool enabledAtStart = false, checkedAtStart = true;
  const INT_PTR result = Run([&](HWND d) {
    enabledAtStart = CheckEnabled(d);
    checkedAtStart = Checked(d);
    labels[0] = ItemText(d, IDC_LOCK_PERIOD_LABEL);
    labels[1] = ItemText(d, IDC_LOCK_TEXT_LABEL);
    labels[2] = ItemText(d, IDC_LOCK_POWER_DOWN);
    for (int i = 0; i < 8; ++i) {
      char t[64] = {};
      SendDlgItemMessageA(d, IDC_LOCK_PERIOD, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t));
      periods[i] = t;
    }
    SetDlgItemTextA(d, IDC_LOCK_TEXT, "Back soon");
    SetDlgItemTextA(d, IDC_LOCK_PASSWORD, "s3cret");
    ChoosePeriod(d, 2);
    CheckDlgButton(d, IDC_LOCK_POWER_DOWN, BST_CHECKED);
    Screenshot("lock-settings-" + Tag());
    Command(d, IDOK);
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_TRUE(enabledAtStart);
  EXPECT_FALSE(checkedAtStart);  // unchecked at every opening
  if (Language() == 0) {
    EXPECT_EQ(labels[0], "Lock Period");
    EXPECT_EQ(labels[1], "Display Text");
    EXPECT_EQ(labels[2], "Power Down and Lock");
    EXPECT_EQ(periods[0], "Disable");
    EXPECT_EQ(periods[7], "Forever");
  }
  for (const std::string& p : periods) EXPECT_FALSE(p.empty());

  EXPECT_EQ(session_.powerDowns, 1);
  EXPECT_EQ(settings_.Startup, 1);
  CSettingsBlock stored;
  CRegKey key;
  ASSERT_TRUE(ReadPanelSettings(stored, key));
  EXPECT_EQ(stored.LockTime, 2);
  EXPECT_EQ(stored.LockText, "Back soon");
  EXPECT_EQ(stored.LockPassword, "s3cret");
  EXPECT_EQ(stored.Startup, 1);

  std::string run;
  DWORD type = 0;
  ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName, run, &type));
  char self[512] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(run, std::string(self) + '\0');  // the terminating zero is stored

  // This run keeps the chosen character set; the stored font has none.
  EXPECT_EQ(font_.lfCharSet, SHIFTJIS_CHARSET);
  LOGFONTA back{};
  ReadLockFont(back, 96);
  EXPECT_EQ(back.lfCharSet, 0);
  EXPECT_STREQ(back.lfFaceName, "Arial");
  EXPECT_EQ(back.lfHeight, -96);
}

TEST_F(LockSettingsGui, NothingPowersDownWithoutAPeriodOrWithoutTheCheckBox) {
  for (int period : {0, 4}) {
    settings_.LockTime = 3;
    const INT_PTR result = Run([&](HWND d) {
      CheckDlgButton(d, IDC_LOCK_POWER_DOWN, BST_CHECKED);
      ChoosePeriod(d, period);
      if (period != 0) CheckDlgButton(d, IDC_LOCK_POWER_DOWN, BST_UNCHECKED);
      Command(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(settings_.LockTime, period);
  }
  EXPECT_EQ(session_.powerDowns, 0);
  EXPECT_EQ(settings_.Startup, 0);
  std::string run;
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName, run, nullptr));
}

TEST_F(LockSettingsGui, CloseChangesNothingAndAHiddenPasswordRowKeepsThePassword) {
  settings_.LockTime = 1;
  const LOGFONTA before = font_;
  EXPECT_EQ(Run([&](HWND d) {
              SetDlgItemTextA(d, IDC_LOCK_TEXT, "changed");
              Command(d, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(settings_.LockText, "Lock");
  EXPECT_EQ(std::memcmp(&before, &font_, sizeof font_), 0);
  std::string stored;
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, kSettingsKeyPath, "FontName", stored, nullptr));

  bool hidden = false;
  EXPECT_EQ(Run(
                [&](HWND d) {
                  hidden = !IsWindowVisible(GetDlgItem(d, IDC_LOCK_PASSWORD)) &&
                           !IsWindowVisible(GetDlgItem(d, IDC_LOCK_PASSWORD_LABEL));
                  Command(d, IDOK);
                },
                true),
            IDOK);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(settings_.LockPassword, "7264");
}

TEST_F(LockSettingsGui, JapaneseShowsTheNamedControlsInTheLanguageFont) {
  if (Language() != 1000) GTEST_SKIP() << "Japanese run only";
  BYTE charsets[5] = {};
  Run([&](HWND d) {
    const int ids[] = {IDC_LOCK_PERIOD_LABEL, IDC_LOCK_TEXT_LABEL, IDC_LOCK_POWER_DOWN,
                       IDC_LOCK_PERIOD, IDC_LOCK_TEXT};
    for (int i = 0; i < 5; ++i) {
      LOGFONTA lf{};
      GetObjectA(HFONT(SendDlgItemMessageA(d, ids[i], WM_GETFONT, 0, 0)), sizeof lf, &lf);
      charsets[i] = lf.lfCharSet;
    }
    Command(d, IDCANCEL);
  });
  for (BYTE c : charsets) EXPECT_EQ(c, SHIFTJIS_CHARSET);
}

class PasswordPrompt : public ::testing::Test {
 protected:
  void SetUp() override { theDisk.SelectedLanguage = Language(); }
  INT_PTR Run(const std::string& password, const std::function<void(HWND)>& act) {
    CPasswordDlg dialog(password, nullptr);
    return DriveModal([&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); }, act);
  }
};

TEST_F(PasswordPrompt, AWrongEntryEmptiesTheEditAndTheRightOneEndsIt) {
  std::string afterWrong = "unset", label, caption;
  bool openAfterWrong = false;
  const INT_PTR result = Run("s3cret", [&](HWND d) {
    char c[64] = {};
    GetWindowTextA(d, c, sizeof c);
    caption = c;
    label = ItemText(d, IDC_PROMPT_LABEL);
    SetDlgItemTextA(d, IDC_PROMPT_PASSWORD, "S3CRET");  // the case counts
    Screenshot("lock-password-" + Tag());
    Command(d, IDOK);
    openAfterWrong = IsWindow(d) && IsWindowVisible(d);
    afterWrong = ItemText(d, IDC_PROMPT_PASSWORD);
    SetDlgItemTextA(d, IDC_PROMPT_PASSWORD, "s3cret");
    Command(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(openAfterWrong);
  EXPECT_EQ(afterWrong, "");
  EXPECT_EQ(caption, "PC Lock");
  EXPECT_FALSE(label.empty());
  if (Language() == 0) {
    EXPECT_EQ(label, "Password");
  }
}

TEST_F(PasswordPrompt, CancelAndTheFocusTimer) {
  HWND focused = nullptr, edit = nullptr;
  const INT_PTR result = Run("7264", [&](HWND d) {
    edit = GetDlgItem(d, IDC_PROMPT_PASSWORD);
    SetFocus(GetDlgItem(d, IDCANCEL));
    PumpFor(1200);  // the 500 ms timer takes the focus back to the edit
    focused = GetFocus();
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(focused, edit);
  // An empty stored password is ended by an empty entry.
  EXPECT_EQ(Run("", [&](HWND d) { Command(d, IDOK); }), IDOK);
}

}  // namespace
