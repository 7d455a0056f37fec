// Text lookup against the program's own string tables.
#include "ui/LoadText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/Language.h"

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

// Each table converts to the ANSI code page of the thread's locale: fetched
// in a thread of its own language, a text comes back as exactly that code
// page's bytes of the table's UTF-16 string.
TEST(LoadTextAt, ConvertsToTheThreadsCodePage) {
  const struct {
    int offset;
    LANGID language;
  } tables[] = {{4500, 0x0407}, {5000, 0x0419}, {1000, 0x0411}, {2500, 0x0C0A}};
  const LCID saved = GetThreadLocale();
  int checked = 0;
  for (const auto& t : tables) {
    wchar_t wide[512] = {};
    const int n =
        LoadStringW(GetModuleHandleA(nullptr), kTextResourceBase + t.offset + 6, wide, 512);
    if (n <= 0) continue;  // table not in this build yet
    ++checked;
    const LCID locale = MAKELCID(t.language, SORT_DEFAULT);
    SetThreadLocale(locale);
    std::string text;
    const bool found = LoadTextAt(t.offset, 6, text);
    SetThreadLocale(saved);
    ASSERT_TRUE(found) << t.offset;
    char cpText[8] = {};
    GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, cpText, sizeof cpText);
    char expected[1024] = {};
    WideCharToMultiByte(static_cast<UINT>(atoi(cpText)), 0, wide, n, expected, sizeof expected,
                        nullptr, nullptr);
    EXPECT_EQ(text, expected) << t.offset;
    EXPECT_EQ(text.find('?'), std::string::npos) << t.offset << ": the code page lacks a character";
  }
  if (checked == 0) GTEST_SKIP() << "no translated table linked";
}

TEST(LoadTextAt, GermanInItsOwnCodePage) {
  const LCID saved = GetThreadLocale();
  SetThreadLocale(MAKELCID(0x0407, SORT_DEFAULT));
  std::string text;
  const bool found = LoadTextAt(4500, 6, text);
  SetThreadLocale(saved);
  ASSERT_TRUE(found);
  EXPECT_EQ(text, "Dateiverschl\xFCsselung");  // u-umlaut is one byte in code page 1252
}

}  // namespace
