// Start-up in the language of the system locale the test runs under (ctest
// runs it once each with LANG set to English, German, Japanese and Russian):
// the default language follows the locale, and the language dialog shows
// with that language's tooltips, screenshot for review. The message box and
// the wait popup have their own runs in four languages beside the toolkit.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/LangSelector_win.h"
#include "app/Settings_win.h"
#include "base/Language.h"
#include "device/USBDisk.h"
#include "ui/GuiTest_win.h"
#include "ui/LoadText.h"

namespace {

const char* LanguageTag(int offset) {
  static const char* const tags[kLanguageCount] = {"en", "zh-TW", "ja", "ko", "zh-CN", "es",
                                                   "pt", "it",    "fr", "de", "ru"};
  return tags[LanguageIndexForOffset(offset)];
}

class LocalizedDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    theDisk.SelectedLanguage = theDisk.systemLanguageOffset;
    theDisk.AlwaysOnTop = 1;
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane");
    CreateSettingsWithDefaults();
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane"); }

  static std::string Shot(const char* what) {
    return std::string(what) + "-" + LanguageTag(theDisk.SelectedLanguage);
  }
};

TEST_F(LocalizedDialogs, TheLocaleChoosesTheLanguage) {
  // Each run is meant for one of the four languages; a locale Wine does not
  // know falls back to English, which would make three runs the same.
  const char* lang = getenv("LANG");
  const std::string locale = lang ? lang : "";
  const struct {
    const char* prefix;
    int offset;
  } expected[] = {{"de_", 4500}, {"ja_", 1000}, {"ru_", 5000}, {"en_", 0}};
  for (const auto& e : expected) {
    if (locale.rfind(e.prefix, 0) == 0) {
      EXPECT_EQ(theDisk.SelectedLanguage, e.offset) << locale;
    }
  }
}

TEST_F(LocalizedDialogs, LanguageDialog) {
  CLangSelector dialog(theDisk);
  const INT_PTR result =
      DriveModal([&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); },
                 [](HWND dlg) {
                   Screenshot(Shot("language-dialog"));
                   PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
                 });
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
