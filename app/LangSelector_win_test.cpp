// The language dialog, driven through window messages on Xvfb.
#include "app/LangSelector_win.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/LangSelectorRes.h"
#include "app/Settings_win.h"
#include "base/Language.h"
#include "ui/GuiTest_win.h"

namespace {

// A click on button `id`, as the button reports it to its dialog.
void Click(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class LangSelectorGui : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane");
    CreateSettingsWithDefaults();
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane"); }

  // Runs the dialog modally while `act` drives it; gives the dialog's result.
  INT_PTR Run(const std::function<void(HWND)>& act) {
    CLangSelector dialog(settings_);
    return DriveModal([&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); }, act);
  }

  static bool StoredLanguage(DWORD& value) {
    CRegKey key;
    DWORD size = sizeof value, type = 0;
    return RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, key.Put()) ==
               ERROR_SUCCESS &&
           RegQueryValueExA(key.Get(), "SelectedLanguage", nullptr, &type,
                            reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS;
  }

  CSettingsBlock settings_;
};

TEST_F(LangSelectorGui, OkStoresTheChosenEntryAndTheCheckBox) {
  settings_.SelectedLanguage = 5000;
  LRESULT initial = -2;
  RECT where{};
  COLORREF corners[2] = {0, 0}, beside[2] = {1, 1};
  const INT_PTR result = Run([&](HWND dialog) {
    initial = SendDlgItemMessageA(dialog, IDC_LANG_COMBO, CB_GETCURSEL, 0, 0);
    GetWindowRect(dialog, &where);
    // The buttons show the skin around their images.
    const CPixels whole = CaptureClient(dialog);
    for (int i : {0, 1}) {
      HWND button = GetDlgItem(dialog, i == 0 ? IDOK : IDCANCEL);
      RECT br;
      GetWindowRect(button, &br);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&br), 2);
      corners[i] = CaptureClient(button).At(0, 0);
      beside[i] = whole.At(br.left - 1, br.top);
    }
    Screenshot("language-dialog");
    SendDlgItemMessageA(dialog, IDC_LANG_COMBO, CB_SETCURSEL, 9, 0);
    SendDlgItemMessageA(dialog, IDC_LANG_DONT_SHOW, BM_CLICK, 0, 0);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(initial, 10);    // Russian, the language in use
  EXPECT_EQ(where.left, 0);  // no owner: the template position, the screen's corner
  EXPECT_EQ(where.top, 0);
  EXPECT_EQ(corners[0], beside[0]);
  EXPECT_EQ(corners[1], beside[1]);
  EXPECT_EQ(settings_.SelectedLanguage, 4500);
  EXPECT_EQ(settings_.DoNotSelLang, 1);
  CSettingsBlock stored;
  ReadLanguageSettings(stored);
  EXPECT_EQ(stored.SelectedLanguage, 4500);
  EXPECT_EQ(stored.DoNotSelLang, 1);
}

TEST_F(LangSelectorGui, TickingTwiceLeavesTheDialogShown) {
  Run([](HWND dialog) {
    SendDlgItemMessageA(dialog, IDC_LANG_DONT_SHOW, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dialog, IDC_LANG_DONT_SHOW, BM_CLICK, 0, 0);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(settings_.DoNotSelLang, 0);
  CSettingsBlock stored;
  stored.DoNotSelLang = 7;
  ReadLanguageSettings(stored);
  EXPECT_EQ(stored.DoNotSelLang, 0);
}

TEST_F(LangSelectorGui, CloseGivesEnglishForThisRunAndStoresNothing) {
  settings_.SelectedLanguage = 4000;
  const INT_PTR result = Run([](HWND dialog) {
    SendDlgItemMessageA(dialog, IDC_LANG_COMBO, CB_SETCURSEL, 2, 0);
    Click(dialog, IDCANCEL);  // the close button and Escape both send IDCANCEL
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(settings_.SelectedLanguage, 0);
  DWORD value = 0;
  EXPECT_FALSE(StoredLanguage(value));
}

TEST_F(LangSelectorGui, TypedTextChoosesOnlyAnEntryItNames) {
  const struct {
    const char* typed;
    int expected;
  } cases[] = {{"Klingon", 3000}, {"", 3000}, {" spanish", 2500}, {"German", 4500}};
  for (const auto& c : cases) {
    settings_.SelectedLanguage = 3000;
    Run([&c](HWND dialog) {
      SendDlgItemMessageA(dialog, IDC_LANG_COMBO, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      SetDlgItemTextA(dialog, IDC_LANG_COMBO, c.typed);
      Click(dialog, IDOK);
    });
    EXPECT_EQ(settings_.SelectedLanguage, c.expected) << c.typed;
    DWORD value = 0;
    ASSERT_TRUE(StoredLanguage(value));
    EXPECT_EQ(static_cast<int>(value), c.expected) << c.typed;
  }
}

}  // namespace
