#include "ui/ProgressPlan.h"

#include <algorithm>

namespace {

Colour MapChannels(Colour c, int (*f)(int)) {
  Colour out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= Colour(f(int((c >> shift) & 0xFF))) << shift;
  return out;
}

}  // namespace

Colour Lighten(Colour c) {
  return MapChannels(c, [](int v) { return v + 51 < 256 ? v + 51 : v; });
}

Colour Darken(Colour c) {
  return MapChannels(c, [](int v) { return v >= 51 ? v - 51 : v; });
}

ProgressShades MakeProgressShades(Colour bar, Colour darkShadow, Colour shadow) {
  ProgressShades s;
  s.bar = bar & 0xFFFFFF;
  s.light1 = Lighten(s.bar);
  s.light2 = Lighten(s.light1);
  s.light3 = Lighten(s.light2);
  s.dark1 = Darken(s.bar);
  s.dark2 = Darken(s.dark1);
  s.darkShadow = darkShadow & 0xFFFFFF;
  s.shadow = shadow & 0xFFFFFF;
  s.middleShadow = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int sh = int((s.shadow >> shift) & 0xFF);
    const int ds = int((s.darkShadow >> shift) & 0xFF);
    s.middleShadow |= Colour(sh + (ds - sh) / 2) << shift;
  }
  return s;
}

RunRect ProgressFillRect(const RunRect& client, int min, int max, int pos, bool vertical) {
  RunRect r = client;
  // Multiplied before dividing, so that a share that comes out whole is
  // exactly that (1 / 49 * 49 would truncate to 0).
  auto share = [&](int length) {
    if (max <= min) return 0;
    const double done = double(std::clamp(pos, min, max)) - double(min);
    return int(done * double(length) / (double(max) - double(min)));
  };
  if (vertical) {
    r.top = r.bottom - share(client.bottom - client.top);
  } else {
    r.right = r.left + share(client.right - client.left);
  }
  return r;
}

namespace {

void Line(std::vector<TubeStroke>& out, Shade s, int x0, int y0, int x1, int y1) {
  out.push_back({TubeStroke::Polyline, s, {{x0, y0}, {x1, y1}}});
}
void Poly(std::vector<TubeStroke>& out, Shade s, std::vector<std::pair<int, int>> pts) {
  out.push_back({TubeStroke::Polyline, s, std::move(pts)});
}
void Dot(std::vector<TubeStroke>& out, Shade s, int x, int y) {
  out.push_back({TubeStroke::Pixel, s, {{x, y}}});
}

}  // namespace

std::vector<TubeStroke> HorizontalTube(const RunRect& rc) {
  const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  std::vector<TubeStroke> t;
  Line(t, Shade::Light1, L + 2, B - 4, R - 2, B - 4);
  Line(t, Shade::Light1, L + 2, T + 2, R - 2, T + 2);
  Dot(t, Shade::Light1, L + 1, B - 3);
  Dot(t, Shade::Light1, L + 1, T + 1);
  Poly(t, Shade::Light2, {{L + 2, B - 5}, {R - 3, B - 5}, {R - 3, T + 3}, {L + 1, T + 3}});
  Dot(t, Shade::Light2, L + 1, B - 4);
  Dot(t, Shade::Light2, L + 1, T + 2);
  Poly(t, Shade::Bar, {{L, B - 1}, {L, T}, {L + 2, T}});
  Dot(t, Shade::Bar, L + 1, B - 2);
  Line(t, Shade::Bar, L + 2, B - 3, R - 2, B - 3);
  Line(t, Shade::Bar, L + 2, T + 1, R - 1, T + 1);
  Poly(t, Shade::Dark1, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
  Line(t, Shade::Dark1, L + 2, T, R, T);
  Dot(t, Shade::Dark1, L + 1, B - 1);
  Poly(t, Shade::Dark2, {{L + 2, B - 1}, {R - 1, B - 1}, {R - 1, T}});
  Line(t, Shade::MiddleShadow, R, T, R, B);
  Line(t, Shade::Shadow, R + 1, T, R + 1, B);
  return t;
}

std::vector<TubeStroke> VerticalTube(const RunRect& rc) {
  // The horizontal plan mirrored through the diagonal, then flipped so that
  // the bar grows upwards: the horizontal bar's start (left edge) becomes the
  // vertical bar's base (bottom edge), its advancing end (right) the top end,
  // its upper edge (light) the left side and its lower edge the right side.
  // A point (x, y) of the horizontal plan over the rectangle
  // (0, 0, height, width) maps to (left + y, bottom - 1 - x).
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const std::vector<TubeStroke> flat = HorizontalTube(RunRect{0, 0, h, w});
  std::vector<TubeStroke> out = flat;
  for (TubeStroke& s : out) {
    for (auto& [x, y] : s.points) {
      const int nx = rc.left + y, ny = rc.bottom - 1 - x;
      x = nx;
      y = ny;
    }
  }
  return out;
}

Colour ShadeColour(const ProgressShades& s, Shade shade) {
  switch (shade) {
    case Shade::Light1:
      return s.light1;
    case Shade::Light2:
      return s.light2;
    case Shade::Bar:
      return s.bar;
    case Shade::Dark1:
      return s.dark1;
    case Shade::Dark2:
      return s.dark2;
    case Shade::MiddleShadow:
      return s.middleShadow;
    case Shade::Shadow:
      return s.shadow;
  }
  return s.bar;
}
