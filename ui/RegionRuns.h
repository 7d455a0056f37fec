// The arithmetic of window shapes cut from a skin bitmap by a key colour:
// which pixels count as key-coloured, the horizontal runs of a row, and the
// batches of run rectangles handed to the window system. Portable: pixels
// in, rectangles out. MakeRegionFromBitmap (Region_win.h) builds on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Half-open rectangle: [left, right) x [top, bottom).
struct RunRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const RunRect&) const = default;
};

// Accepted byte ranges of a key colour 0x00BBGGRR. The ranges are compared
// crosswise with a pixel's memory bytes (blue, green, red): the blue byte
// against the key's lowest byte, the red byte against its highest. The skins
// with key 0xFF9696 rely on exactly this pairing.
struct KeyRanges {
  uint8_t lo[3];  // for the key's bytes kr, kg, kb
  uint8_t hi[3];
};

KeyRanges MakeKeyRanges(uint32_t keyColour);

// `pixel` points at four memory bytes in the order blue, green, red, unused.
inline bool IsKeyPixel(const KeyRanges& k, const uint8_t* pixel) {
  return pixel[0] >= k.lo[0] && pixel[0] <= k.hi[0] && pixel[1] >= k.lo[1] && pixel[1] <= k.hi[1] &&
         pixel[2] >= k.lo[2] && pixel[2] <= k.hi[2];
}

// One batch of rectangles with the bound covering them; an empty batch has
// the bound (0x7FFFFFFF, 0x7FFFFFFF, 0, 0).
struct RunBatch {
  std::vector<RunRect> rects;
  RunRect bound{0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
};

inline constexpr size_t kMaxRunsPerBatch = 3000;

// Scans a 32-bit top-down image (`stride` bytes a row) and hands every batch
// of one-pixel-high run rectangles to `emit`, at most `maxPerBatch` at a time.
// With keepKeyRuns false the runs are the key-coloured stretches (the caller
// then XORs their union with the image rectangle); with true the stretches
// that are not key-coloured. The pixel that ends a run is not examined as the
// start of the next one, so two runs are always at least one pixel apart.
void ScanKeyRuns(const uint8_t* pixels, int width, int height, size_t stride, uint32_t keyColour,
                 bool keepKeyRuns, size_t maxPerBatch,
                 const std::function<void(const RunBatch&)>& emit);

// The rectangles of the per-pixel scan used by the two notice windows:
// `pixel(x, y)` returns 0x00BBGGRR or an invalid value outside the bitmap;
// a pixel is cut out only when it equals `keyColour` exactly.
std::vector<RunRect> PixelScanRuns(int width, int height, uint32_t keyColour,
                                   const std::function<uint32_t(int, int)>& pixel);
