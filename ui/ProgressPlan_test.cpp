#include "ui/ProgressPlan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

TEST(ProgressShades, ChannelsThatWouldOverflowKeepTheirValue) {
  struct Case {
    Colour in, lighter, darker;
  };
  const Case cases[] = {
      {0x00DC00, 0x33DC33, 0x00A900},  // green 220 stays 220 (not 255)
      {0xFFFFFF, 0xFFFFFF, 0xCCCCCC},
      {0x000000, 0x333333, 0x000000},
      {0x32CC33, 0x65FF66, 0x329900},  // 204 + 51 = 255 still fits; 50 < 51 keeps its value
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lighten(c.in), c.lighter) << std::hex << c.in;
    EXPECT_EQ(Darken(c.in), c.darker) << std::hex << c.in;
  }
  const ProgressShades s = MakeProgressShades(0x00DC00, 0x404040, 0x808080);
  EXPECT_EQ(s.light1 & 0xFF00, 0xDC00u);
  EXPECT_EQ(s.light3, 0x99DC99u);
  EXPECT_EQ(s.dark2, 0x007600u);
  EXPECT_EQ(s.middleShadow, 0x606060u);
  // Halving toward zero of a negative difference.
  EXPECT_EQ(MakeProgressShades(0, 0x000001, 0x000004).middleShadow, 0x000003u);
}

TEST(ProgressFill, FilledPartOfTheTrack) {
  const RunRect client{0, 0, 100, 10};
  struct Case {
    int min, max, pos;
    bool vertical;
    RunRect want;
  };
  const Case cases[] = {
      {0, 128, 64, false, {0, 0, 50, 10}},    // half, rounded down
      {0, 128, 0, false, {0, 0, 0, 10}},      // minimum: all red
      {0, 128, 128, false, {0, 0, 100, 10}},  // maximum: no red
      {0, 3, 1, false, {0, 0, 33, 10}},       // truncated
      {0, 50, 29, false, {0, 0, 58, 10}},     // an exact share stays exact
      {10, 20, 5, false, {0, 0, 0, 10}},      // below the range: nothing
      {5, 5, 5, false, {0, 0, 0, 10}},        // empty range: nothing
      {0, 10, 5, true, {0, 5, 100, 10}},      // vertical grows from the bottom
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressFillRect(client, c.min, c.max, c.pos, c.vertical), c.want)
        << c.min << ".." << c.max << " at " << c.pos;
  }
  EXPECT_EQ(ProgressFillRect({3, 2, 131, 9}, 0, 128, 64, false), (RunRect{3, 2, 67, 9}));
}

// The pixels each stroke covers, last point of a line excluded.
std::map<std::pair<int, int>, Shade> Rasterise(const std::vector<TubeStroke>& plan) {
  std::map<std::pair<int, int>, Shade> px;
  for (const TubeStroke& s : plan) {
    if (s.kind == TubeStroke::Pixel) {
      px[s.points[0]] = s.shade;
      continue;
    }
    for (size_t i = 0; i + 1 < s.points.size(); ++i) {
      auto [x0, y0] = s.points[i];
      auto [x1, y1] = s.points[i + 1];
      const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
      for (int x = x0, y = y0; x != x1 || y != y1; x += dx, y += dy) px[{x, y}] = s.shade;
    }
  }
  return px;
}

TEST(ProgressTube, HorizontalTubeShadesRowsFromDarkEdgesToLightMiddle) {
  const RunRect r{0, 0, 20, 10};
  const auto px = Rasterise(HorizontalTube(r));
  // A column in the middle of the bar, top to bottom; row 4 is left to the
  // fill colour (light3).
  const Shade column[] = {Shade::Dark1,  Shade::Bar,    Shade::Light1, Shade::Light2, Shade::Light2,
                          Shade::Light2, Shade::Light1, Shade::Bar,    Shade::Dark1,  Shade::Dark2};
  for (int y = 0; y < 10; ++y) {
    const auto it = px.find({10, y});
    if (y == 4) {
      EXPECT_EQ(it, px.end());
      continue;
    }
    ASSERT_NE(it, px.end()) << y;
    EXPECT_EQ(it->second, column[y]) << y;
  }
  // The shadow columns lie just past the filled end.
  EXPECT_EQ(px.at({20, 5}), Shade::MiddleShadow);
  EXPECT_EQ(px.at({21, 5}), Shade::Shadow);
}

TEST(ProgressTube, VerticalTubeIsTheHorizontalOneOnItsSide) {
  const RunRect r{4, 30, 14, 80};  // 10 wide, 50 high
  const auto flat = Rasterise(HorizontalTube({0, 0, 50, 10}));
  const auto up = Rasterise(VerticalTube(r));
  ASSERT_EQ(flat.size(), up.size());
  for (const auto& [p, shade] : flat) {
    const std::pair<int, int> q{r.left + p.second, r.bottom - 1 - p.first};
    ASSERT_TRUE(up.count(q));
    EXPECT_EQ(up.at(q), shade);
  }
  // Light near the left edge, dark at the right, shadows above the top end.
  EXPECT_EQ(up.at({r.left + 2, 55}), Shade::Light1);
  EXPECT_EQ(up.at({r.right - 1, 55}), Shade::Dark2);
  EXPECT_EQ(up.at({8, r.top - 1}), Shade::MiddleShadow);
  EXPECT_EQ(up.at({8, r.top - 2}), Shade::Shadow);
  std::set<int> ys;
  for (const auto& [p, shade] : up) ys.insert(p.second);
  EXPECT_LE(*ys.rbegin(), r.bottom - 1);
}

}  // namespace
