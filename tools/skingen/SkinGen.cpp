// The toolkit's theme in one place: every skin bitmap, button image, menu
// glyph and the program icon, drawn with anti-aliased shapes and written as
// BMP/ICO files into the folder given on the command line.
//
// Theme: light, cool-grey dialog bodies (close to the system button face, so
// that buttons sit cleanly on them), a dark slate title strip with a faint
// hexagon tessellation, a teal accent line and teal/slate glyphs. Everything
// outside the rounded shapes is the key colour of the bitmap, so the dialogs
// are cut to their shape.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
  double r, g, b;
};
Rgb Hex(uint32_t rgb) {
  return {double((rgb >> 16) & 0xFF), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)};
}
Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Palette.
const Rgb kSlate = Hex(0x2B3645);
const Rgb kSlateDeep = Hex(0x1F2833);
const Rgb kSlateLight = Hex(0x3A4758);
const Rgb kTeal = Hex(0x1FA6A0);
const Rgb kTealLight = Hex(0x5FD3CB);
const Rgb kTealDark = Hex(0x137A76);
const Rgb kBody = Hex(0xF0F0F0);  // the system button face under Wine and Windows
const Rgb kBodyLow = Hex(0xE4E8EC);
const Rgb kWarm = Hex(0xE0734F);  // for "exit" and warnings

struct Canvas {
  int w, h;
  std::vector<Rgb> px;
  std::vector<uint8_t> cut;  // 1: key colour (outside the shape)
  Canvas(int width, int height, Rgb fill)
      : w(width), h(height), px(size_t(w * h), fill), cut(size_t(w * h), 0) {}
  Rgb& At(int x, int y) { return px[size_t(y * w + x)]; }
};

using Sdf = std::function<double(double, double)>;  // signed distance, < 0 inside

double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// Paints `colour(x, y)` where the shape covers, with anti-aliased edges.
struct Box {
  int x0 = 0, y0 = 0, x1 = 1 << 20, y1 = 1 << 20;
};
void Fill(Canvas& c, const Sdf& shape, const std::function<Rgb(double, double)>& colour,
          double alpha = 1.0, Box box = {}) {
  for (int y = std::max(0, box.y0); y < std::min(c.h, box.y1); ++y)
    for (int x = std::max(0, box.x0); x < std::min(c.w, box.x1); ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double cov = Clamp01(0.5 - shape(px, py)) * alpha;
      if (cov <= 0) continue;
      c.At(x, y) = Mix(c.At(x, y), colour(px, py), cov);
    }
}
void Fill(Canvas& c, const Sdf& shape, Rgb colour, double alpha = 1.0, Box box = {}) {
  Fill(
      c, shape, [colour](double, double) { return colour; }, alpha, box);
}

Sdf RoundRect(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const double hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - r;
  };
}
Sdf Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; };
}
Sdf Segment(double ax, double ay, double bx, double by, double halfWidth) {
  return [=](double x, double y) {
    const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - dx * t, py - dy * t) - halfWidth;
  };
}
// A convex or concave polygon (even-odd inside test, exact distance to edges).
Sdf Polygon(std::vector<std::pair<double, double>> pts) {
  return [pts](double x, double y) {
    double d = 1e9;
    bool inside = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto [xi, yi] = pts[i];
      const auto [xj, yj] = pts[j];
      const double ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
      const double t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0);
      d = std::min(d, std::hypot(wx - ex * t, wy - ey * t));
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside ? -d : d;
  };
}
Sdf Ring(const Sdf& s, double halfWidth) {
  return [=](double x, double y) { return std::fabs(s(x, y)) - halfWidth; };
}
Sdf Union(const Sdf& a, const Sdf& b) {
  return [=](double x, double y) { return std::min(a(x, y), b(x, y)); };
}
Sdf Subtract(const Sdf& a, const Sdf& b) {
  return [=](double x, double y) { return std::max(a(x, y), -b(x, y)); };
}
Sdf Intersect(const Sdf& a, const Sdf& b) {
  return [=](double x, double y) { return std::max(a(x, y), b(x, y)); };
}

// Marks every pixel whose centre lies outside `shape` as key-coloured.
void CutOutside(Canvas& c, const Sdf& shape) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (shape(x + 0.5, y + 0.5) > 0) c.cut[size_t(y * c.w + x)] = 1;
}

// A faint field of hexagons (the tessellation the program is named after).
void Hexagons(Canvas& c, const Sdf& area, double size, Rgb line, double alpha) {
  const double hw = std::sqrt(3.0) * size;  // width of a pointy hexagon
  for (double row = -1; row * size * 1.5 < c.h + size; ++row) {
    for (double col = -1; col * hw < c.w + hw; ++col) {
      const double cx = col * hw + (int(row) % 2 ? hw / 2 : 0), cy = row * size * 1.5;
      std::vector<std::pair<double, double>> pts;
      for (int k = 0; k < 6; ++k) {
        const double a = M_PI / 180.0 * (60.0 * k - 30.0);
        pts.push_back({cx + size * 0.92 * std::cos(a), cy + size * 0.92 * std::sin(a)});
      }
      const int r = int(size) + 2;
      Fill(c, Intersect(Ring(Polygon(pts), 0.5), area), line, alpha,
           Box{int(cx) - r, int(cy) - r, int(cx) + r + 1, int(cy) + r + 1});
    }
  }
}

// The common dialog look: a rounded body of width w and height h (the rest
// of the bitmap is key-coloured), a slate title strip with hexagons and a
// teal accent line. The body is flat button-face grey, so the rectangles of
// the buttons (filled with that colour) do not show on it.
Sdf Hexagon(double cx, double cy, double r);

struct DialogLook {
  double w, h;  // the shape; the dialog's window size on the target metrics
  double radius;
  double strip;  // height of the title strip (0: none)
  bool roundBottom = true;
  double footer = 0;  // a slate footer from this row down (0: none)
};

void DialogSkin(Canvas& c, const DialogLook& look) {
  const double w = look.w, h = look.h, r = look.radius;
  Sdf shape = RoundRect(0, 0, w, h, r);
  if (!look.roundBottom) shape = Union(shape, RoundRect(0, h / 2, w, h + 2 * r, 0));
  shape = Intersect(shape, RoundRect(0, 0, w, h, 0));
  Fill(c, shape, kBody);
  if (look.strip > 0) {
    const Sdf top = Intersect(shape, RoundRect(-10, -10, w + 10, look.strip, 0));
    Fill(c, top, [&](double x, double) { return Mix(kSlate, kSlateDeep, x / w); });
    Hexagons(c, top, 9, kTealLight, 0.16);
    Fill(c, Intersect(shape, RoundRect(-10, look.strip, w + 10, look.strip + 2, 0)), kTeal);
  }
  if (look.footer > 0) {
    Fill(c, Intersect(shape, RoundRect(-10, look.footer, w + 10, look.footer + 2, 0)), kTeal);
    const Sdf foot = Intersect(shape, RoundRect(-10, look.footer + 2, w + 10, h + 10, 0));
    Fill(c, foot, [&](double x, double) { return Mix(kSlate, kSlateDeep, x / w); });
    Hexagons(c, foot, 9, kTealLight, 0.12);
  }
  // Hairline frame in slate.
  Fill(c, Intersect(Ring(RoundRect(0.5, 0.5, w - 0.5, h - 0.5, r - 0.5), 0.5), shape), kSlateDeep);
  // Brand mark in a tall strip: three small hexagons.
  for (int k = 0; k < (look.strip >= 16 ? 3 : 0); ++k) {
    const double cx = 16 + k * 9.5, cy = look.strip / 2 + (k == 1 ? -4 : 3);
    Fill(c, Hexagon(cx, cy, 5.2), k == 1 ? kTealLight : kTeal);
  }
  CutOutside(c, shape);
}

// ---- file writers ----------------------------------------------------------

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF), Put16(b, v >> 16);
}
uint8_t Byte(double v) {
  return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// The pixel rows of a bottom-up DIB of `bpp` bits (24 or 32).
std::vector<uint8_t> DibBits(const Canvas& c, int bpp, Rgb key) {
  const int bytes = bpp / 8;
  const int stride = (c.w * bytes + 3) & ~3;
  std::vector<uint8_t> bits(size_t(stride * c.h), 0);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const size_t i = size_t(y * c.w + x);
      const Rgb p = c.cut[i] ? key : c.px[i];
      uint8_t* q = &bits[size_t((c.h - 1 - y) * stride + x * bytes)];
      q[0] = Byte(p.b), q[1] = Byte(p.g), q[2] = Byte(p.r);
      if (bytes == 4) q[3] = c.cut[i] ? 0 : 255;
    }
  return bits;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteBmp(const std::string& path, const Canvas& c, int bpp, Rgb key) {
  const std::vector<uint8_t> bits = DibBits(c, bpp, key);
  std::vector<uint8_t> b;
  b.push_back('B'), b.push_back('M');
  Put32(b, uint32_t(14 + 40 + bits.size()));
  Put32(b, 0);
  Put32(b, 14 + 40);
  Put32(b, 40), Put32(b, uint32_t(c.w)), Put32(b, uint32_t(c.h));
  Put16(b, 1), Put16(b, uint16_t(bpp)), Put32(b, 0), Put32(b, uint32_t(bits.size()));
  Put32(b, 2835), Put32(b, 2835), Put32(b, 0), Put32(b, 0);
  b.insert(b.end(), bits.begin(), bits.end());
  return WriteFile(path, b);
}

// An icon file with 32-bit images (alpha from the cut mask and coverage).
bool WriteIco(const std::string& path, const std::vector<Canvas>& images) {
  std::vector<std::vector<uint8_t>> entries;
  for (const Canvas& c : images) {
    std::vector<uint8_t> e;
    Put32(e, 40), Put32(e, uint32_t(c.w)), Put32(e, uint32_t(c.h * 2));
    Put16(e, 1), Put16(e, 32), Put32(e, 0), Put32(e, 0);
    Put32(e, 0), Put32(e, 0), Put32(e, 0), Put32(e, 0);
    const std::vector<uint8_t> bits = DibBits(c, 32, Rgb{0, 0, 0});
    e.insert(e.end(), bits.begin(), bits.end());
    const int maskStride = ((c.w + 31) / 32) * 4;
    std::vector<uint8_t> mask(size_t(maskStride * c.h), 0);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (c.cut[size_t(y * c.w + x)])
          mask[size_t((c.h - 1 - y) * maskStride + x / 8)] |= uint8_t(0x80 >> (x % 8));
    e.insert(e.end(), mask.begin(), mask.end());
    entries.push_back(std::move(e));
  }
  std::vector<uint8_t> b;
  Put16(b, 0), Put16(b, 1), Put16(b, uint16_t(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    b.push_back(uint8_t(images[i].w)), b.push_back(uint8_t(images[i].h));
    b.push_back(0), b.push_back(0);
    Put16(b, 1), Put16(b, 32), Put32(b, uint32_t(entries[i].size())), Put32(b, offset);
    offset += uint32_t(entries[i].size());
  }
  for (const auto& e : entries) b.insert(b.end(), e.begin(), e.end());
  return WriteFile(path, b);
}

// ---- glyphs for the buttons --------------------------------------------------

using Glyph = std::function<void(Canvas&, double cx, double cy, double s)>;

// A round button: soft shadow, gradient disc in `base`, glyph in white.
void RoundButton(Canvas& c, Rgb base, const Glyph& glyph) {
  const double cx = c.w / 2.0, cy = c.h / 2.0, r = std::min(c.w, c.h) / 2.0 - 1.2;
  Fill(c, Circle(cx, cy + 0.8, r), kSlateDeep, 0.25);
  Fill(c, Circle(cx, cy, r), [&](double, double y) {
    return Mix(Mix(base, Hex(0xFFFFFF), 0.25), Mix(base, kSlateDeep, 0.2),
               (y - (cy - r)) / (2 * r));
  });
  Fill(c, Ring(Circle(cx, cy, r - 0.5), 0.5), Mix(base, kSlateDeep, 0.35));
  Fill(c, Intersect(Circle(cx, cy - r * 0.45, r * 0.62), Circle(cx, cy, r - 1.5)), Hex(0xFFFFFF),
       0.16);
  glyph(c, cx, cy, 2 * r);
}

// A rounded "pill" button with a glyph, for the wide buttons.
void PillButton(Canvas& c, Rgb base, const Glyph& glyph) {
  const Sdf shape = RoundRect(1, 1, c.w - 1, c.h - 1, (c.h - 2) / 2.0);
  Fill(c, RoundRect(1, 1.8, c.w - 1, c.h - 0.2, (c.h - 2) / 2.0), kSlateDeep, 0.25);
  Fill(c, shape, [&](double, double y) {
    return Mix(Mix(base, Hex(0xFFFFFF), 0.22), Mix(base, kSlateDeep, 0.2), y / c.h);
  });
  Fill(c, Ring(RoundRect(1.5, 1.5, c.w - 1.5, c.h - 1.5, (c.h - 3) / 2.0), 0.5),
       Mix(base, kSlateDeep, 0.35));
  glyph(c, c.w / 2.0, c.h / 2.0, c.h - 2);
}

// Every pixel of a button image that the shapes did not cover becomes the key.
void CutUncovered(Canvas& c, Rgb background) {
  for (size_t i = 0; i < c.px.size(); ++i) {
    const Rgb p = c.px[i];
    if (std::fabs(p.r - background.r) < 0.5 && std::fabs(p.g - background.g) < 0.5 &&
        std::fabs(p.b - background.b) < 0.5)
      c.cut[i] = 1;
  }
}

// Glyph colour for the buttons (pure white would be cut out of the message
// icon, whose key is white).
const Rgb kGlyph = Hex(0xFCFCFC);

Sdf Hexagon(double cx, double cy, double r) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < 6; ++i) {
    const double a = M_PI / 180.0 * (60.0 * i - 30.0);
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return Polygon(pts);
}
Sdf Polyline(std::vector<std::pair<double, double>> pts, double hw) {
  Sdf s = Segment(pts[0].first, pts[0].second, pts[1].first, pts[1].second, hw);
  for (size_t i = 2; i < pts.size(); ++i)
    s = Union(s, Segment(pts[i - 1].first, pts[i - 1].second, pts[i].first, pts[i].second, hw));
  return s;
}

void Tick(Canvas& c, double cx, double cy, double s) {
  Fill(c,
       Polyline({{cx - s * 0.24, cy + s * 0.01},
                 {cx - s * 0.07, cy + s * 0.18},
                 {cx + s * 0.25, cy - s * 0.17}},
                s * 0.075),
       kGlyph);
}
void Cross(Canvas& c, double cx, double cy, double s) {
  const double d = s * 0.17;
  Fill(c,
       Union(Segment(cx - d, cy - d, cx + d, cy + d, s * 0.07),
             Segment(cx - d, cy + d, cx + d, cy - d, s * 0.07)),
       kGlyph);
}
void Question(Canvas& c, double cx, double cy, double s) {
  const double r = s * 0.13;
  Fill(c,
       Subtract(Ring(Circle(cx, cy - s * 0.1, r), s * 0.055),
                RoundRect(cx - s, cy - s * 0.1, cx, cy + s, 0)),
       kGlyph);
  Fill(c, Segment(cx, cy + s * 0.03, cx, cy + s * 0.08, s * 0.055), kGlyph);
  Fill(c, Circle(cx, cy + s * 0.21, s * 0.055), kGlyph);
}
void Key(Canvas& c, double cx, double cy, double s) {
  Fill(c, Ring(Circle(cx - s * 0.12, cy, s * 0.11), s * 0.05), kGlyph);
  Fill(c, Segment(cx - s * 0.01, cy, cx + s * 0.27, cy, s * 0.05), kGlyph);
  Fill(c, Segment(cx + s * 0.2, cy, cx + s * 0.2, cy + s * 0.11, s * 0.045), kGlyph);
  Fill(c, Segment(cx + s * 0.11, cy, cx + s * 0.11, cy + s * 0.08, s * 0.045), kGlyph);
}
void Resize(Canvas& c, double cx, double cy, double s) {
  // A bar split in two with arrows pushing the border.
  Fill(c,
       Ring(RoundRect(cx - s * 0.27, cy - s * 0.12, cx + s * 0.27, cy + s * 0.12, s * 0.05),
            s * 0.035),
       kGlyph);
  Fill(c, RoundRect(cx - s * 0.24, cy - s * 0.09, cx - s * 0.02, cy + s * 0.09, s * 0.02), kGlyph);
  Fill(c, Segment(cx + s * 0.02, cy - s * 0.2, cx + s * 0.02, cy + s * 0.2, s * 0.03), kGlyph);
  Fill(c,
       Polygon({{cx + s * 0.02, cy - s * 0.3},
                {cx - s * 0.06, cy - s * 0.2},
                {cx + s * 0.1, cy - s * 0.2}}),
       kGlyph);
}
void Letter(Canvas& c, double cx, double cy, double s) {
  const double w = s * 0.06;
  Fill(
      c,
      Union(Polyline(
                {{cx - s * 0.2, cy + s * 0.22}, {cx, cy - s * 0.24}, {cx + s * 0.2, cy + s * 0.22}},
                w),
            Segment(cx - s * 0.11, cy + s * 0.05, cx + s * 0.11, cy + s * 0.05, w)),
      kGlyph);
}
void Padlock(Canvas& c, double cx, double cy, double s, bool open) {
  const double sx = open ? s * 0.14 : 0;
  Fill(c,
       Subtract(Ring(RoundRect(cx - s * 0.14 + sx, cy - s * 0.28, cx + s * 0.14 + sx, cy + s * 0.05,
                               s * 0.14),
                     s * 0.045),
                RoundRect(cx - s, cy - s * 0.02, cx + s, cy + s, 0)),
       kGlyph);
  if (open)
    Fill(c, RoundRect(cx - s * 0.26, cy - s * 0.05, cx + s * 0.26, cy + s * 0.26, s * 0.05),
         kGlyph);
  else
    Fill(c, RoundRect(cx - s * 0.22, cy - s * 0.05, cx + s * 0.22, cy + s * 0.26, s * 0.05),
         kGlyph);
  Fill(c, Circle(cx, cy + s * 0.09, s * 0.045), Hex(0x137A76));
}
void Files(Canvas& c, double cx, double cy, double s) {
  Fill(c,
       Ring(RoundRect(cx - s * 0.12, cy - s * 0.26, cx + s * 0.22, cy + s * 0.16, s * 0.03),
            s * 0.035),
       kGlyph);
  Fill(c, RoundRect(cx - s * 0.24, cy - s * 0.16, cx + s * 0.1, cy + s * 0.27, s * 0.03), kGlyph);
  for (int i = 0; i < 3; ++i)
    Fill(c,
         Segment(cx - s * 0.17, cy - s * 0.06 + i * s * 0.09, cx + s * 0.03,
                 cy - s * 0.06 + i * s * 0.09, s * 0.022),
         Hex(0x1FA6A0));
}
void Play(Canvas& c, double cx, double cy, double s) {
  Fill(c,
       Polygon(
           {{cx - s * 0.12, cy - s * 0.22}, {cx + s * 0.24, cy}, {cx - s * 0.12, cy + s * 0.22}}),
       kGlyph);
}
void Monitor(Canvas& c, double cx, double cy, double s) {
  Fill(c,
       Ring(RoundRect(cx - s * 0.26, cy - s * 0.22, cx + s * 0.26, cy + s * 0.12, s * 0.03),
            s * 0.04),
       kGlyph);
  Fill(c, Segment(cx, cy + s * 0.14, cx, cy + s * 0.22, s * 0.04), kGlyph);
  Fill(c, Segment(cx - s * 0.13, cy + s * 0.24, cx + s * 0.13, cy + s * 0.24, s * 0.04), kGlyph);
}
void Stick(Canvas& c, double cx, double cy, double s) {
  Fill(c, RoundRect(cx - s * 0.12, cy - s * 0.1, cx + s * 0.12, cy + s * 0.28, s * 0.05), kGlyph);
  Fill(c,
       Ring(RoundRect(cx - s * 0.08, cy - s * 0.28, cx + s * 0.08, cy - s * 0.08, s * 0.01),
            s * 0.03),
       kGlyph);
}
void Arrow(Canvas& c, double x0, double x1, double cy, double s) {
  const double dir = x1 > x0 ? 1 : -1;
  Fill(c, Segment(x0, cy, x1 - dir * s * 0.12, cy, s * 0.05), kGlyph);
  Fill(
      c,
      Polygon({{x1, cy}, {x1 - dir * s * 0.2, cy - s * 0.15}, {x1 - dir * s * 0.2, cy + s * 0.15}}),
      kGlyph);
}
void Eject(Canvas& c, double cx, double cy, double s) {
  Fill(c,
       Polygon({{cx, cy - s * 0.32}, {cx + s * 0.3, cy + s * 0.04}, {cx - s * 0.3, cy + s * 0.04}}),
       kTealLight);
  Fill(c, RoundRect(cx - s * 0.3, cy + s * 0.14, cx + s * 0.3, cy + s * 0.28, s * 0.03),
       kTealLight);
}
void Hide(Canvas& c, double cx, double cy, double s) {
  Fill(c,
       Polyline(
           {{cx - s * 0.26, cy - s * 0.14}, {cx, cy + s * 0.14}, {cx + s * 0.26, cy - s * 0.14}},
           s * 0.07),
       kTealLight);
}

// Capital letters as strokes on a 4 x 6 grid, for the welcome window.
void Word(Canvas& c, const std::string& text, double x, double y, double unit, double hw, Rgb ink) {
  auto P = [&](double gx, double gy) {
    return std::pair<double, double>{x + gx * unit, y + gy * unit};
  };
  for (char ch : text) {
    std::vector<std::vector<std::pair<double, double>>> strokes;
    switch (ch) {
      case 'T':
        strokes = {{P(0, 0), P(4, 0)}, {P(2, 0), P(2, 6)}};
        break;
      case 'E':
        strokes = {{P(4, 0), P(0, 0), P(0, 6), P(4, 6)}, {P(0, 3), P(3, 3)}};
        break;
      case 'S':
        strokes = {{P(4, 0.6), P(3.3, 0), P(0.8, 0), P(0, 0.8), P(0, 2.2), P(0.8, 3), P(3.2, 3),
                    P(4, 3.8), P(4, 5.2), P(3.2, 6), P(0.7, 6), P(0, 5.4)}};
        break;
      case 'L':
        strokes = {{P(0, 0), P(0, 6), P(4, 6)}};
        break;
      case 'K':
        strokes = {{P(0, 0), P(0, 6)}, {P(4, 0), P(0, 3.6)}, {P(1.3, 2.5), P(4, 6)}};
        break;
      case 'I':
        strokes = {{P(0.4, 0), P(0.4, 6)}};
        break;
      default:
        break;
    }
    for (const auto& st : strokes) Fill(c, Polyline(st, hw), ink);
    x += (ch == 'I' ? 2.4 : 5.6) * unit;
  }
}

// A dark panel body with the hexagon field and a teal edge.
void DarkSkin(Canvas& c, const Sdf& shape) {
  Fill(c, shape, [&](double x, double y) {
    return Mix(Mix(kSlateLight, kSlate, y / c.h), kSlateDeep, x / c.w * 0.6);
  });
  Hexagons(c, shape, 10, kTealLight, 0.10);
  Fill(c, Ring(shape, 0.6), kTeal, 0.9);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skingen <output folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  bool ok = true;
  const Rgb green = Hex(0x00FF00), salmon = Hex(0xFF9696), white = Hex(0xFFFFFF);

  {  // 139: the common dialog skin.
    // The 205 x 160 templates measure 358 x 280 pixels (Times New Roman 9).
    Canvas c(360, 300, green);
    DialogSkin(c, {358, 280, 16, 20});
    ok &= WriteBmp(out + "/skin139.bmp", c, 24, green);
  }
  {  // 147: the small skin (message box, password prompt, hint).
    // Its dialogs keep their rectangle (no region): the message box is
    // 319 x 116 pixels and shows the teal line at its bottom, the password
    // and hint prompts (315 x 130) show the slate footer below it.
    Canvas c(320, 130, green);
    DialogSkin(c, {320, 130, 0, 8, false, 114});
    ok &= WriteBmp(out + "/skin147.bmp", c, 24, green);
  }
  {  // 218: the wait popup; key 0xFF9696 cuts salmon (255, 150, 150).
    // The popup has a caption and a frame of the system's: its skin is a
    // flat client area under a teal line, with no key pixels (the skin is
    // painted in client coordinates, the region cut in window coordinates).
    Canvas c(340, 126, kBody);
    Fill(c, RoundRect(-10, 0, 350, 2, 0), kTeal);
    ok &= WriteBmp(out + "/skin218.bmp", c, 24, salmon);
  }
  {  // 189: the synchronisation list; the same key.
    // The 300 x 122 template in Microsoft Sans Serif 9 measures 525 x 214.
    Canvas c(600, 300, salmon);
    DialogSkin(c, {525, 214, 16, 20});
    ok &= WriteBmp(out + "/skin189.bmp", c, 24, salmon);
  }

  {  // 131: the panel (dark, with the usage bar and buttons drawn on it).
    Canvas c(220, 70, green);
    const Sdf shape = RoundRect(0, 0, 220, 70, 12);
    DarkSkin(c, shape);
    // A recessed well behind the free-space text and the usage bar.
    Fill(c, RoundRect(12, 14, 208, 38, 6), kSlateDeep, 0.55);
    Fill(c, Ring(RoundRect(12.5, 14.5, 207.5, 37.5, 6), 0.5), kTeal, 0.35);
    CutOutside(c, shape);
    ok &= WriteBmp(out + "/skin131.bmp", c, 24, green);
  }
  {  // 137: the plug-in prompt, a hexagon with the drive in it (32 bpp, exact key).
    Canvas c(360, 300, green);
    const Sdf shape = Hexagon(180, 150, 148);
    DarkSkin(c, shape);
    Fill(c, Ring(Hexagon(180, 150, 132), 1.5), kTeal, 0.6);
    // The drive: body, connector and a teal activity light.
    Fill(c, RoundRect(150, 120, 210, 228, 12), Hex(0xE8EDF2));
    Fill(c, RoundRect(160, 84, 200, 122, 3), Hex(0xB8C2CC));
    Fill(c, RoundRect(168, 94, 176, 102, 1), kSlate);
    Fill(c, RoundRect(184, 94, 192, 102, 1), kSlate);
    Fill(c, Circle(180, 200, 7), kTeal);
    Fill(c, Circle(180, 200, 12), kTealLight, 0.3);
    Arrow(c, 250, 214, 170, 60);
    Arrow(c, 110, 146, 170, 60);
    CutOutside(c, shape);
    ok &= WriteBmp(out + "/skin137.bmp", c, 32, green);
  }
  {  // 153: the welcome window with the name of the program.
    Canvas c(360, 160, green);
    const Sdf shape = RoundRect(0, 0, 360, 160, 22);
    DarkSkin(c, shape);
    for (int k = 0; k < 3; ++k) {
      const double cx = 58 + k * 25, cy = 80 + (k == 1 ? -12 : 10);
      Fill(c, Hexagon(cx, cy, 14), k == 1 ? kTealLight : kTeal);
    }
    Word(c, "TESSELKIT", 122, 66, 4.3, 1.9, Hex(0xF2F5F8));
    Fill(c, RoundRect(122, 106, 326, 108.5, 1.25), kTeal);
    CutOutside(c, shape);
    ok &= WriteBmp(out + "/skin153.bmp", c, 24, green);
  }

  // Button images: drawn over the colour they sit on (for clean edges), then
  // every pixel no shape touched becomes the key.
  struct Button {
    int id, w, h;
    Rgb under;  // what the button sits on
    Rgb key;
    std::function<void(Canvas&)> draw;
  };
  const Rgb panel = Hex(0x292129), teal = kTeal, warm = kWarm;
  auto round = [](Rgb base, Glyph g) { return [base, g](Canvas& c) { RoundButton(c, base, g); }; };
  const std::vector<Button> buttons = {
      {132, 120, 20, panel, Hex(0x7B8F8F),
       [&](Canvas& c) {
         // The menu button: a slim teal-edged bar with three hexagon dots.
         Fill(c, RoundRect(1, 2, 119, 18, 8), kSlateLight);
         Fill(c, Ring(RoundRect(1.5, 2.5, 118.5, 17.5, 7.5), 0.5), kTeal, 0.8);
         for (int k = 0; k < 3; ++k) Fill(c, Hexagon(48 + k * 12, 10, 3.6), kTealLight);
       }},
      {133, 28, 18, panel, green, [](Canvas& c) { Eject(c, 14, 9, 18); }},
      {134, 28, 18, panel, green, [](Canvas& c) { Hide(c, 14, 9, 18); }},
      {135, 36, 36, kBody, green, round(teal, Question)},
      {136, 36, 36, kBody, green, round(teal, Tick)},
      {138, 18, 18, kBody, green, round(kSlateLight, Cross)},
      {141, 36, 36, kBody, green, round(teal, Key)},
      {142, 36, 36, kBody, green, round(warm, Cross)},
      {150, 36, 36, kBody, green, round(teal, Resize)},
      {151, 36, 36, kBody, green, round(teal, Letter)},
      {155, 36, 36, kBody, green,
       round(teal, [](Canvas& c, double x, double y, double s) { Padlock(c, x, y, s, false); })},
      {156, 36, 36, kBody, green,
       round(teal, [](Canvas& c, double x, double y,
                      double s) { Padlock(c, x - s * 0.05, y, s, true); })},
      {158, 28, 28, kBody, white,
       [](Canvas& c) {
         Fill(c, Hexagon(14, 14, 13), kTeal);
         Fill(c, Ring(Hexagon(14, 14, 12.5), 0.5), kTealDark);
         Fill(c, Circle(14, 8.5, 2), kGlyph);
         Fill(c, Segment(14, 12.5, 14, 20, 1.8), kGlyph);
       }},
      {160, 28, 28, kBody, green, round(teal, Tick)},
      {161, 28, 28, kBody, green, round(warm, Cross)},
      {168, 36, 36, kBody, green, round(teal, Files)},
      {169, 36, 36, kBody, green, round(teal, Play)},
      {186, 36, 36, kBody, green, round(teal, Monitor)},
      {187, 36, 36, kBody, green, round(teal, Stick)},
      {192, 88, 36, kBody, green,
       [](Canvas& c) {
         PillButton(c, kTeal, [](Canvas& cc, double cx, double cy, double s) {
           Monitor(cc, cx - 24, cy, s);
           Stick(cc, cx + 24, cy, s);
           Arrow(cc, cx - 8, cx + 9, cy - 4, s * 0.6);
           Arrow(cc, cx + 8, cx - 9, cy + 5, s * 0.6);
         });
       }},
      {199, 96, 36, kBody, green,
       [](Canvas& c) {
         PillButton(c, kTeal, [](Canvas& cc, double cx, double cy, double s) {
           Monitor(cc, cx - 26, cy, s);
           Arrow(cc, cx - 9, cx + 11, cy, s * 0.7);
           Stick(cc, cx + 27, cy, s);
         });
       }},
      {200, 96, 36, kBody, green,
       [](Canvas& c) {
         PillButton(c, kTeal, [](Canvas& cc, double cx, double cy, double s) {
           Stick(cc, cx - 26, cy, s);
           Arrow(cc, cx - 9, cx + 11, cy, s * 0.7);
           Monitor(cc, cx + 27, cy, s);
         });
       }},
  };
  for (const Button& b : buttons) {
    Canvas c(b.w, b.h, b.under);
    b.draw(c);
    CutUncovered(c, b.under);
    ok &= WriteBmp(out + "/btn" + std::to_string(b.id) + ".bmp", c, 24, b.key);
  }

  {  // 220: menu glyphs, 16 x 15 each: blank, check mark (menu colour behind).
    const Rgb menu = Hex(0x9696FF);
    Canvas c(32, 15, menu);
    Fill(c, Polyline({{16 + 3.5, 7.5}, {16 + 6.5, 10.8}, {16 + 12.5, 3.8}}, 1.25), Hex(0x10161E));
    CutUncovered(c, menu);
    ok &= WriteBmp(out + "/glyph220.bmp", c, 24, Hex(0xFF00FF));
  }
  {  // 128: the program icon, a cluster of three hexagons on slate.
    std::vector<Canvas> icons;
    for (int size : {32, 16}) {
      Canvas c(size, size, Rgb{0, 0, 0});
      const double u = size / 32.0;
      Fill(c, RoundRect(0.5, 0.5, size - 0.5, size - 0.5, 7 * u), kSlate);
      Fill(c, Hexagon(10.6 * u, 19.4 * u, 5.7 * u), kTeal);
      Fill(c, Hexagon(21.4 * u, 19.4 * u, 5.7 * u), kTeal);
      Fill(c, Hexagon(16 * u, 10.2 * u, 5.7 * u), kTealLight);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          if (RoundRect(0.5, 0.5, size - 0.5, size - 0.5, 7 * u)(x + 0.5, y + 0.5) > 0)
            c.cut[size_t(y * size + x)] = 1;
      icons.push_back(std::move(c));
    }
    ok &= WriteIco(out + "/tessel.ico", icons);
  }

  if (!ok) {
    std::fprintf(stderr, "skingen: cannot write into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
