// The theme's bitmaps as skingen writes them: the sizes, depths and key
// colours the dialogs and buttons rely on, read back from the BMP files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/Bytes.h"

#ifndef TESSEL_SKIN_DIR
#error "TESSEL_SKIN_DIR names the folder skingen writes into"
#endif

namespace {

struct Bmp {
  int width = 0, height = 0, bpp = 0;
  std::vector<uint8_t> data;
  size_t bits = 0, stride = 0;
  // 0x00BBGGRR of pixel (x, y), y = 0 at the top.
  uint32_t At(int x, int y) const {
    const uint8_t* p = &data[bits + size_t(height - 1 - y) * stride + size_t(x) * size_t(bpp / 8)];
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
  }
};

bool Load(const std::string& name, Bmp& bmp) {
  FILE* f = std::fopen((std::string(TESSEL_SKIN_DIR) + "/" + name).c_str(), "rb");
  if (!f) return false;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bmp.data.insert(bmp.data.end(), buf, buf + n);
  std::fclose(f);
  if (bmp.data.size() < 54 || bmp.data[0] != 'B' || bmp.data[1] != 'M') return false;
  bmp.bits = bytes::Get32LE(&bmp.data[10]);
  bmp.width = int32_t(bytes::Get32LE(&bmp.data[18]));
  bmp.height = int32_t(bytes::Get32LE(&bmp.data[22]));
  bmp.bpp = bytes::Get16LE(&bmp.data[28]);
  bmp.stride = (size_t(bmp.width) * size_t(bmp.bpp / 8) + 3) & ~size_t(3);
  return bmp.data.size() >= bmp.bits + bmp.stride * size_t(bmp.height);
}

constexpr uint32_t kGreen = 0x00FF00, kWhite = 0xFFFFFF, kNone = 0xFFFFFFFF;

TEST(SkinFiles, SizesDepthsAndKeyColours) {
  struct Case {
    const char* file;
    int w, h, bpp;
    uint32_t cornerKey;  // what the top-left pixel must be (kNone: not a key colour)
  };
  const Case cases[] = {
      {"skin131.bmp", 220, 70, 24, kGreen},  {"skin137.bmp", 360, 300, 32, kGreen},
      {"skin139.bmp", 360, 300, 24, kGreen}, {"skin147.bmp", 320, 130, 24, kNone},
      {"skin153.bmp", 360, 160, 24, kGreen}, {"skin189.bmp", 600, 300, 24, 0x9696FF},
      {"skin218.bmp", 340, 126, 24, kNone},  {"btn132.bmp", 120, 20, 24, 0x8F8F7B},
      {"btn133.bmp", 28, 18, 24, kGreen},    {"btn134.bmp", 28, 18, 24, kGreen},
      {"btn135.bmp", 36, 36, 24, kGreen},    {"btn136.bmp", 36, 36, 24, kGreen},
      {"btn138.bmp", 18, 18, 24, kGreen},    {"btn141.bmp", 36, 36, 24, kGreen},
      {"btn142.bmp", 36, 36, 24, kGreen},    {"btn150.bmp", 36, 36, 24, kGreen},
      {"btn151.bmp", 36, 36, 24, kGreen},    {"btn155.bmp", 36, 36, 24, kGreen},
      {"btn156.bmp", 36, 36, 24, kGreen},    {"btn158.bmp", 28, 28, 24, kWhite},
      {"btn160.bmp", 28, 28, 24, kGreen},    {"btn161.bmp", 28, 28, 24, kGreen},
      {"btn168.bmp", 36, 36, 24, kGreen},    {"btn169.bmp", 36, 36, 24, kGreen},
      {"btn186.bmp", 36, 36, 24, kGreen},    {"btn187.bmp", 36, 36, 24, kGreen},
      {"btn192.bmp", 88, 36, 24, kGreen},    {"btn199.bmp", 96, 36, 24, kGreen},
      {"btn200.bmp", 96, 36, 24, kGreen},    {"glyph220.bmp", 32, 15, 24, 0xFF00FF},
  };
  for (const Case& c : cases) {
    Bmp bmp;
    ASSERT_TRUE(Load(c.file, bmp)) << c.file;
    EXPECT_EQ(bmp.width, c.w) << c.file;
    EXPECT_EQ(bmp.height, c.h) << c.file;
    EXPECT_EQ(bmp.bpp, c.bpp) << c.file;
    const uint32_t corner = bmp.At(0, 0);
    if (c.cornerKey != kNone) {
      EXPECT_EQ(corner, c.cornerKey) << c.file;
      int drawn = 0;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) drawn += bmp.At(x, y) != c.cornerKey;
      EXPECT_GT(drawn, c.w * c.h / 20) << c.file;
    }
  }
}

TEST(SkinFiles, KeyColoursAreExactWhereTheyCutAndAbsentFromTheDrawing) {
  // Buttons are masked by exact equality, skins of the pixel scan too: a
  // drawn pixel that happened to equal the key would punch a hole.
  struct Case {
    const char* file;
    uint32_t key;
  };
  const Case cases[] = {{"btn158.bmp", kWhite}, {"btn136.bmp", kGreen}, {"skin153.bmp", kGreen}};
  for (const Case& c : cases) {
    Bmp bmp;
    ASSERT_TRUE(Load(c.file, bmp)) << c.file;
    int keyed = 0, holes = 0;
    for (int y = 0; y < bmp.height; ++y)
      for (int x = 0; x < bmp.width; ++x) {
        if (bmp.At(x, y) != c.key) continue;
        ++keyed;
        // A key pixel whose four neighbours are all drawn is a hole.
        int drawn = 0;
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
          const int nx = x + dx[k], ny = y + dy[k];
          if (nx >= 0 && ny >= 0 && nx < bmp.width && ny < bmp.height && bmp.At(nx, ny) != c.key)
            ++drawn;
        }
        holes += drawn == 4;
      }
    EXPECT_GT(keyed, 0) << c.file;
    EXPECT_EQ(holes, 0) << c.file;
  }
  // Menu glyph 0 is blank, glyph 1 (the check mark) is drawn.
  Bmp glyphs;
  ASSERT_TRUE(Load("glyph220.bmp", glyphs));
  int blank = 0, mark = 0;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 16; ++x) {
      blank += glyphs.At(x, y) != 0xFF00FF;
      mark += glyphs.At(16 + x, y) != 0xFF00FF;
    }
  EXPECT_EQ(blank, 0);
  EXPECT_GT(mark, 12);
  // The dialog skin's shape ends where the 205 x 160 templates end.
  Bmp skin;
  ASSERT_TRUE(Load("skin139.bmp", skin));
  EXPECT_NE(skin.At(180, 279), kGreen);
  EXPECT_EQ(skin.At(180, 280), kGreen);
  EXPECT_EQ(skin.At(358, 150), kGreen);
}

}  // namespace
