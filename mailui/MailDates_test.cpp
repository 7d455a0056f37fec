#include "mailui/MailDates.h"

#include <gtest/gtest.h>

TEST(MailDates, DaysAndTheirValidity) {
  const struct {
    int y, m, d;
    bool valid;
    double value;
  } cases[] = {
      {1899, 12, 30, true, 0},     {1900, 1, 1, true, 2},      {2008, 1, 1, true, 39448},
      {2000, 2, 29, true, 36585},  {1900, 2, 29, false, 0},    {2007, 2, 29, false, 0},
      {2008, 4, 31, false, 0},     {100, 1, 1, true, -657434}, {99, 12, 31, false, 0},
      {9999, 12, 31, true, 2958465}, {10000, 1, 1, false, 0},  {2008, 13, 1, false, 0},
      {2008, 1, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    const COleDate date = OleDateFromDay(c.y, c.m, c.d);
    EXPECT_EQ(date.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(date.value, c.value);
    int y, m, d;
    ASSERT_TRUE(DayFromOleDate(date, y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
}

TEST(MailDates, DisplayFormat) {
  EXPECT_EQ(FormatMailDate(OleDateFromDay(2008, 1, 1)), "   January 01, 2008");
  EXPECT_EQ(FormatMailDate(OleDateFromDay(2026, 12, 22)), "   December 22, 2026");
  EXPECT_EQ(FormatMailDate(OleDateFromDay(2008, 2, 30)), "Invalid DateTime");
  EXPECT_EQ(FormatMailDate(COleDate{39448.75, false}), "Invalid DateTime");
  // A time of day does not move the day shown.
  EXPECT_EQ(FormatMailDate(COleDate{39448.99, true}), "   January 01, 2008");
  EXPECT_EQ(FormatMailDate(COleDate{3.0e6, true}), "Invalid DateTime");
}

TEST(MailDates, CopyPeriodRules) {
  const COleDate jan1 = OleDateFromDay(2008, 1, 1), jan5 = OleDateFromDay(2008, 1, 5);
  const struct {
    bool period;
    COleDate first, last;
    int32_t start, end;
    bool valid;
  } cases[] = {
      {false, jan1, jan5, 0, 1, true},       // everything: CopyMailItem(0, 1)
      {false, jan5, jan1, 0, 1, true},       // dates ignored without a period
      {true, jan1, jan5, 39448, 39453, true},
      {true, jan1, jan1, 39448, 39449, true},  // one day
      {true, jan5, jan1, 39452, 39449, false},
      {true, COleDate{39448.9, true}, COleDate{39448.1, true}, 39448, 39449, true},
  };
  for (const auto& c : cases) {
    const CopyPeriod p = MakeCopyPeriod(c.period, c.first, c.last);
    EXPECT_EQ(p.startDay, c.start);
    EXPECT_EQ(p.endDay, c.end);
    EXPECT_EQ(p.valid, c.valid);
  }
  EXPECT_EQ(ClampToToday(39460, 39450), 39450);
  EXPECT_EQ(ClampToToday(39440, 39450), 39440);
}

// Today is the user's local calendar day, at both ends of the world, also
// when UTC is already (or still) on another day.
TEST(MailDates, TodayUnderTimeZones) {
  const std::time_t utc = 1766361600;  // 2025-12-22 00:00:00 UTC
  const int32_t dec22 = WholeDay(OleDateFromDay(2025, 12, 22));
  const struct {
    std::time_t now;
    int offset;
    int32_t day;
  } cases[] = {
      {utc + 6 * 3600, -600, dec22 - 1},    // 20:00 on the 21st in UTC-10
      {utc + 10 * 3600, -600, dec22},       // 00:00 on the 22nd in UTC-10
      {utc - 2 * 3600, 600, dec22},         // 08:00 on the 22nd in UTC+10, UTC still the 21st
      {utc + 14 * 3600 - 1, 600, dec22 + 0},  // 23:59:59 on the 22nd in UTC+10
      {utc + 14 * 3600, 600, dec22 + 1},
      {utc, 0, dec22},
      {-1, 0, WholeDay(OleDateFromDay(1969, 12, 31))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.now << " " << c.offset);
    EXPECT_EQ(TodayDayNumber(c.now, c.offset), c.day);
  }
}

TEST(MailDates, AccountFoldersAndOwnAccount) {
  const std::vector<DataFolderEntry> entries = {
      {".", true},          {"..", true},          {".hidden", true},   {"PC1-anna", true},
      {"notes.txt", false}, {"LAPTOP-bob", true},  {"pc1-anna", true},
  };
  EXPECT_EQ(AccountFolders(entries),
            (std::vector<std::string>{"PC1-anna", "LAPTOP-bob", "pc1-anna"}));
  EXPECT_TRUE(AccountFolders({}).empty());
  EXPECT_TRUE(IsOwnAccount("PC1-anna", "PC1", "anna"));
  EXPECT_FALSE(IsOwnAccount("pc1-anna", "PC1", "anna"));
  EXPECT_FALSE(IsOwnAccount("PC1-Anna", "PC1", "anna"));
  EXPECT_FALSE(IsOwnAccount("PC1-anna ", "PC1", "anna"));
}
