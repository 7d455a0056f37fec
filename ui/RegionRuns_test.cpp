#include "ui/RegionRuns.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using Colour = uint32_t;

// A 32-bit top-down image filled with one colour (0x00RRGGBB as memory order
// blue, green, red is easiest to write as r, g, b).
struct Image {
  int w, h;
  std::vector<uint8_t> px;
  Image(int width, int height, uint8_t r, uint8_t g, uint8_t b)
      : w(width), h(height), px(size_t(width * height) * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, r, g, b);
  }
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &px[(size_t(y) * w + x) * 4];
    p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
  }
};

using PixelSet = std::set<std::pair<int, int>>;

// The pixels a window region would hold: the union of the batches, XORed
// with the image rectangle unless the key runs are kept.
PixelSet RegionPixels(const Image& img, Colour key, bool keep, size_t maxBatch,
                      size_t* batches = nullptr) {
  PixelSet runs;
  size_t n = 0;
  ScanKeyRuns(img.px.data(), img.w, img.h, size_t(img.w) * 4, key, keep, maxBatch,
              [&](const RunBatch& b) {
                ++n;
                EXPECT_LE(b.rects.size(), maxBatch);
                for (const RunRect& r : b.rects) {
                  EXPECT_GE(r.left, b.bound.left);
                  EXPECT_LE(r.right, b.bound.right);
                  EXPECT_GE(r.top, b.bound.top);
                  EXPECT_LE(r.bottom, b.bound.bottom);
                  for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) runs.insert({x, y});
                }
              });
  if (batches) *batches = n;
  if (keep) return runs;
  PixelSet out;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      if (!runs.count({x, y})) out.insert({x, y});
  return out;
}

PixelSet AllPixels(int w, int h) {
  PixelSet s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.insert({x, y});
  return s;
}

TEST(RegionRuns, SkinWithoutKeyPixelsGivesTheBitmapRectangle) {
  Image img(7, 5, 40, 50, 60);
  EXPECT_EQ(RegionPixels(img, 0x00FF00, false, kMaxRunsPerBatch), AllPixels(7, 5));
}

TEST(RegionRuns, KeyColouredRowIsAbsentAndCornersAreCut) {
  Image img(6, 4, 40, 50, 60);
  for (int x = 0; x < 6; ++x) img.Set(x, 1, 0, 255, 0);  // a whole row of key green
  img.Set(0, 0, 0, 250, 10);                             // near green counts too
  img.Set(5, 3, 0, 255, 0);
  PixelSet expected = AllPixels(6, 4);
  for (int x = 0; x < 6; ++x) expected.erase({x, 1});
  expected.erase({0, 0});
  expected.erase({5, 3});
  EXPECT_EQ(RegionPixels(img, 0x00FF00, false, kMaxRunsPerBatch), expected);
}

TEST(RegionRuns, KeepKeyRunsGivesTheVisibleStretchesDirectly) {
  // The runs of the pixels that are not key-coloured, with no XOR.
  Image img(5, 1, 40, 50, 60);
  img.Set(1, 0, 0, 255, 0);
  img.Set(2, 0, 0, 255, 0);
  const PixelSet got = RegionPixels(img, 0x00FF00, true, kMaxRunsPerBatch);
  EXPECT_EQ(got, (PixelSet{{0, 0}, {3, 0}, {4, 0}}));
}

TEST(RegionRuns, BatchesOfAtMost3000GiveTheSameRegionAsOneBatch) {
  // A checkerboard: every other pixel key-coloured, 200 x 40 -> 4000 runs.
  Image img(200, 40, 40, 50, 60);
  for (int y = 0; y < 40; ++y)
    for (int x = (y & 1); x < 200; x += 2) img.Set(x, y, 0, 255, 0);
  size_t batches = 0;
  const PixelSet bounded = RegionPixels(img, 0x00FF00, false, kMaxRunsPerBatch, &batches);
  EXPECT_EQ(batches, 2u);
  EXPECT_EQ(bounded, RegionPixels(img, 0x00FF00, false, 1u << 30));
  EXPECT_EQ(bounded.size(), 4000u);
}

TEST(RegionRuns, KeyRangesAndCrosswiseComparison) {
  struct Case {
    const char* what;
    Colour key;
    uint8_t r, g, b;
    bool cut;
  };
  const Case cases[] = {
      {"0xFF9696 keeps blue-violet 150,150,255", 0xFF9696, 150, 150, 255, false},
      {"0xFF9696 cuts salmon 255,150,150", 0xFF9696, 255, 150, 150, true},
      {"0xFF9696 tolerance 17", 0xFF9696, 238, 167, 133, true},
      {"0xFF9696 beyond tolerance", 0xFF9696, 237, 150, 150, false},
      {"black key accepts 16", 0x000000, 16, 16, 16, true},
      {"black key rejects 17", 0x000000, 17, 0, 0, false},
      {"white key accepts 239", 0xFFFFFF, 239, 239, 239, true},
      {"white key rejects 238", 0xFFFFFF, 255, 238, 255, false},
      {"green key clips at 255", 0x00FF00, 17, 238, 0, true},
      {"green key rejects 18 in red", 0x00FF00, 18, 255, 0, false},
  };
  for (const Case& c : cases) {
    const KeyRanges k = MakeKeyRanges(c.key);
    const uint8_t px[4] = {c.b, c.g, c.r, 0};
    EXPECT_EQ(IsKeyPixel(k, px), c.cut) << c.what;
  }
}

TEST(RegionRuns, PixelScanCutsOnlyTheExactKey) {
  // 4 x 2: row 0 = key, near-key, visible, key; row 1 all key.
  const Colour key = 0x00FF00;
  auto pixel = [&](int x, int y) -> uint32_t {
    if (x < 0 || x >= 4 || y < 0 || y >= 2) return 0xFFFFFFFF;  // outside: invalid
    if (y == 1) return key;
    const Colour row0[4] = {key, 0x00FE00, 0x123456, key};
    return row0[x];
  };
  const std::vector<RunRect> runs = PixelScanRuns(4, 2, key, pixel);
  EXPECT_EQ(runs, (std::vector<RunRect>{{1, 0, 3, 1}}));
}

}  // namespace
