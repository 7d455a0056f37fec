// What the skinned progress bar paints, as data: the shades of its bar
// colour, the filled part of the track and the lines of its tube. Portable;
// CSkinProgress (SkinProgress_win.h) turns the plan into GDI calls.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/RegionRuns.h"

using Colour = uint32_t;  // 0x00BBGGRR

// +51 per channel where the sum stays below 256; a channel that would
// overflow keeps its value (it is not clipped to 255).
Colour Lighten(Colour c);
// -51 per channel that is at least 51; smaller channels keep their value.
Colour Darken(Colour c);

struct ProgressShades {
  Colour bar = 0, light1 = 0, light2 = 0, light3 = 0, dark1 = 0, dark2 = 0;
  Colour darkShadow = 0, middleShadow = 0, shadow = 0;
};

// `darkShadow` and `shadow` are the system's 3D dark-shadow and shadow colours.
ProgressShades MakeProgressShades(Colour bar, Colour darkShadow, Colour shadow);

// The filled part of a client rectangle for position `pos` of [min, max]:
// horizontal bars grow from the left, vertical ones from the bottom. The
// proportion is computed in floating point and truncated; a position outside
// the range is clamped and an empty range fills nothing.
RunRect ProgressFillRect(const RunRect& client, int min, int max, int pos, bool vertical);

// One drawing step of the tube. Lines and polylines leave out their last
// point, as system line drawing does.
enum class Shade : uint8_t { Light1, Light2, Bar, Dark1, Dark2, MiddleShadow, Shadow };
struct TubeStroke {
  enum Kind : uint8_t { Pixel, Polyline } kind;
  Shade shade;
  std::vector<std::pair<int, int>> points;  // one point for a pixel
};

// The tube drawn over filled rectangle `r` (not empty).
std::vector<TubeStroke> HorizontalTube(const RunRect& r);
// Our vertical tube: the horizontal one turned on its side, light toward the
// left edge, dark toward the right, the shadow colours along the top end.
std::vector<TubeStroke> VerticalTube(const RunRect& r);

Colour ShadeColour(const ProgressShades& s, Shade shade);
