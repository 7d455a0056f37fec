#include "panel/MenuLayout.h"

#include <gtest/gtest.h>

TEST(MenuLayout, RowsSeparatorsWidthAndHeight) {
  // Two items around a separator: 3..20, 20..25, 25..42; height 44.
  const MenuGeometry g = LayoutMenu({0, kMenuSeparator, kMenuBold}, {50, 999, 80});
  ASSERT_EQ(g.rows.size(), 3u);
  EXPECT_EQ(g.rows[0].top, 3);
  EXPECT_EQ(g.rows[1].top, 20);
  EXPECT_EQ(g.rows[1].height, 5);
  EXPECT_EQ(g.rows[2].top, 25);
  EXPECT_EQ(g.height, 44);
  EXPECT_EQ(g.width, 80 + 42);  // the separator's width does not count
}

TEST(MenuLayout, FitsIntoTheWorkAreaNeverNegative) {
  struct Case {
    int x, y, w, h, right, bottom, wantX, wantY;
  } cases[] = {
      {100, 100, 120, 200, 1024, 738, 100, 100},  // fits
      {950, 100, 120, 200, 1024, 738, 904, 100},  // past the right edge
      {100, 600, 120, 200, 1024, 738, 100, 536},  // past the bottom (2 pixels kept)
      {950, 600, 120, 200, 1024, 738, 904, 536},  // the bottom right corner
      {50, 50, 1200, 900, 1024, 738, 0, 0},       // larger than the work area
  };
  for (const Case& c : cases) {
    const MenuOrigin o = FitMenuOrigin(c.x, c.y, c.w, c.h, c.right, c.bottom);
    EXPECT_EQ(o.x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(o.y, c.wantY) << c.x << "," << c.y;
  }
}

TEST(MenuLayout, RowUnderAPointExcludesFrameAndRowBorders) {
  const MenuGeometry g = LayoutMenu({0, kMenuSeparator, 0}, {40, 0, 40});
  EXPECT_EQ(MenuRowAt(g, 10, 10), 0);
  EXPECT_EQ(MenuRowAt(g, 10, 3), -1);  // on the first row's top border
  EXPECT_EQ(MenuRowAt(g, 2, 10), -1);  // the frame
  EXPECT_EQ(MenuRowAt(g, 10, 22), 1);  // the separator (not selectable by its flag)
  EXPECT_EQ(MenuRowAt(g, 10, 30), 2);
  EXPECT_EQ(MenuRowAt(g, g.width, 30), -1);
  EXPECT_EQ(MenuRowAt(g, 10, -5), -1);  // outside, as with capture
}

TEST(MenuLayout, MnemonicSkipsRowsThatCannotBeChosen) {
  const std::vector<uint32_t> flags = {kMenuGrey, kMenuSeparator, kMenuDisabled, 0, 0};
  const std::vector<const char*> texts = {"&Grey", "&Gsep", "&Gno", "About", "Ma&Gic"};
  EXPECT_EQ(MenuMnemonicRow(flags, texts, 'G'), 4);
  EXPECT_EQ(MenuMnemonicRow(flags, texts, 'a'), -1);  // no "&" before it
  EXPECT_EQ(MenuMnemonicRow({0}, {"Trailing&"}, '\0'), -1);
}

TEST(UsageDisplay, BarPositionAndFreeMiB) {
  constexpr uint64_t MiB = 1048576;
  struct Case {
    uint64_t total, free;
    int bar;
  } cases[] = {
      {64 * MiB, 64 * MiB, 128},
      {64 * MiB, 32 * MiB, 64},
      {64 * MiB, 0, 0},
      {MiB - 1, MiB - 1, 0},  // under 1 MiB: 0 instead of a division by zero
      {MiB, MiB / 2, 64},
      {32ull * 1024 * MiB, 31ull * 1024 * MiB, 124},  // 64-bit values
  };
  for (const Case& c : cases) EXPECT_EQ(UsageBarPosition(c.total, c.free), c.bar) << c.total;
  EXPECT_EQ(UsageFreeMiB(5 * MiB + MiB - 1), 5u);
  EXPECT_EQ(UsageFreeMiB((uint64_t(1) << 52) + 3 * MiB), 3u);  // the low 32 bits
}
