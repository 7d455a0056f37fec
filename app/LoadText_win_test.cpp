// Text lookup against the program's own string tables.
#include "app/LoadText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/Language.h"

namespace {

TEST(LoadTextAt, FindsTheTextOfTheTable) {
  const struct {
    int offset, number;
    const char* text;
  } cases[] = {
      {0, 0, "Utility"},
      {0, 150, "OK"},
      {0, 208, "Program is already running"},
      {0, 329, "Logical Unit 2"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_TRUE(LoadTextAt(c.offset, c.number, text)) << c.number;
    EXPECT_EQ(text, c.text) << c.number;
  }
}

TEST(LoadTextAt, AMissingNumberLeavesTheTextAsItWas) {
  for (int number : {55, 17, 248, 330, -1}) {
    std::string text = "kept";
    EXPECT_FALSE(LoadTextAt(0, number, text)) << number;
    EXPECT_EQ(text, "kept") << number;
  }
}

TEST(LoadProgramString, NamesTheCopiedFilesAndTheVendor) {
  const char* files[] = {"Tessel.exe", "Postrel.dll", "RodoVezEvod.dll", "XceedZip.dll",
                         "EMPTY",      "EMPTY",       "EMPTY",           "EMPTY"};
  for (unsigned i = 0; i < 8; ++i) {
    std::string text;
    EXPECT_TRUE(LoadProgramString(200 + i, text));
    EXPECT_EQ(text, files[i]) << 200 + i;
  }
  std::string vendor;
  ASSERT_TRUE(LoadProgramString(300, vendor));
  EXPECT_EQ(vendor.size(), 4u);
}

// Every table converts to the ANSI code page of its own language: a text of
// each table, fetched in a thread whose locale is that language, comes back
// as the code page's bytes of the UTF-16 string.
TEST(LoadTextAt, ConvertsToTheThreadsCodePage) {
  const struct {
    int offset;
    LCID locale;
  } tables[] = {{4500, MAKELCID(0x0407, SORT_DEFAULT)},
                {5000, MAKELCID(0x0419, SORT_DEFAULT)},
                {1000, MAKELCID(0x0411, SORT_DEFAULT)}};
  const LCID saved = GetThreadLocale();
  for (const auto& t : tables) {
    std::string text;
    if (!LoadTextAt(t.offset, 208, text)) {
      GTEST_SKIP() << "table " << t.offset << " is not linked";
    }
    SetThreadLocale(t.locale);
    std::string local;
    ASSERT_TRUE(LoadTextAt(t.offset, 208, local));
    SetThreadLocale(saved);
    // Back to UTF-16 through the locale's code page: the text survives.
    char cpText[8] = {};
    GetLocaleInfoA(t.locale, LOCALE_IDEFAULTANSICODEPAGE, cpText, sizeof cpText);
    const UINT cp = static_cast<UINT>(atoi(cpText));
    wchar_t wide[512] = {};
    MultiByteToWideChar(cp, 0, local.c_str(), -1, wide, 512);
    EXPECT_EQ(std::wstring(wide).find(L'?'), std::wstring::npos) << t.offset;
    EXPECT_FALSE(local.empty());
  }
}

}  // namespace
