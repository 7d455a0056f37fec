#include "base/Language.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct OffsetCase {
  uint16_t langId;
  bool passThrough;
  int offset;
};

TEST(DefaultLanguageOffset, FollowsTheSystemLanguage) {
  const OffsetCase cases[] = {
      {0x0409, true, 0},      // English (US)
      {0x0809, true, 0},      // English (UK)
      {0x0404, true, 500},    // Chinese (Taiwan)
      {0x0804, true, 2000},   // Chinese (PRC)
      {0x0C04, true, 0},      // Chinese (Hong Kong): no table of its own
      {0x1004, true, 0},      // Chinese (Singapore)
      {0x0411, true, 1000},   // Japanese on Windows 2000 and later
      {0x0411, false, 0},     // Japanese on Windows 9x
      {0x0412, true, 1500},   // Korean
      {0x0412, false, 1500},  // only Japanese depends on the access mode
      {0x0C0A, true, 2500},   // Spanish (modern sort)
      {0x040A, true, 2500},   // Spanish (traditional sort)
      {0x0816, true, 3000},   // Portuguese (Portugal)
      {0x0416, true, 3000},   // Portuguese (Brazil)
      {0x0410, true, 3500},   // Italian
      {0x040C, true, 4000},   // French
      {0x0C0C, true, 4000},   // French (Canada)
      {0x0407, true, 4500},   // German
      {0x0807, true, 4500},   // German (Switzerland)
      {0x0419, true, 5000},   // Russian
      {0x0413, true, 0},      // Dutch
      {0x0000, true, 0},
  };
  for (const OffsetCase& c : cases)
    EXPECT_EQ(DefaultLanguageOffset(c.langId, c.passThrough), c.offset)
        << std::hex << "langId 0x" << c.langId << " passThrough " << c.passThrough;
}

TEST(LanguageList, IndexAndOffsetMapBothWays) {
  for (int i = 0; i < kLanguageCount; ++i) {
    EXPECT_EQ(LanguageOffsetForIndex(i, 4500), i * 500);
    EXPECT_EQ(LanguageIndexForOffset(i * 500), i);
  }
  EXPECT_EQ(std::string(kLanguageListTexts[5]), " Spanish");
  EXPECT_EQ(std::string(kLanguageListTexts[10]), "Russian");
}

TEST(LanguageList, TextMatchingNoEntryKeepsThePreviousLanguage) {
  EXPECT_EQ(LanguageOffsetForIndex(-1, 4500), 4500);  // CB_ERR: typed text matches nothing
  EXPECT_EQ(LanguageOffsetForIndex(kLanguageCount, 1000), 1000);
}

TEST(LanguageList, OffsetsThatAreNoLanguageShowTheFirstEntry) {
  for (int offset : {-500, 250, 5500, 100000})
    EXPECT_EQ(LanguageIndexForOffset(offset), 0) << offset;
}

}  // namespace
