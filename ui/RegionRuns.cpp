#include "ui/RegionRuns.h"

#include <algorithm>

KeyRanges MakeKeyRanges(uint32_t keyColour) {
  KeyRanges k{};
  const uint8_t bytes[3] = {uint8_t(keyColour), uint8_t(keyColour >> 8), uint8_t(keyColour >> 16)};
  const uint32_t rgb = keyColour & 0xFFFFFF;
  for (int i = 0; i < 3; ++i) {
    if (rgb == 0) {
      k.lo[i] = 0;
      k.hi[i] = 16;
    } else if (rgb == 0xFFFFFF) {
      k.lo[i] = 239;
      k.hi[i] = 255;
    } else {
      k.lo[i] = uint8_t(std::max(0, bytes[i] - 17));
      k.hi[i] = uint8_t(std::min(255, bytes[i] + 17));
    }
  }
  return k;
}

namespace {

void AddRect(RunBatch& batch, const RunRect& r) {
  if (batch.rects.size() == batch.rects.capacity()) batch.rects.reserve(batch.rects.size() + 100);
  batch.rects.push_back(r);
  batch.bound.left = std::min(batch.bound.left, r.left);
  batch.bound.top = std::min(batch.bound.top, r.top);
  batch.bound.right = std::max(batch.bound.right, r.right);
  batch.bound.bottom = std::max(batch.bound.bottom, r.bottom);
}

}  // namespace

void ScanKeyRuns(const uint8_t* pixels, int width, int height, size_t stride, uint32_t keyColour,
                 bool keepKeyRuns, size_t maxPerBatch,
                 const std::function<void(const RunBatch&)>& emit) {
  const KeyRanges k = MakeKeyRanges(keyColour);
  if (maxPerBatch == 0) maxPerBatch = 1;
  RunBatch batch;
  batch.rects.reserve(100);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      const int x0 = x;
      while (x < width && IsKeyPixel(k, row + size_t(x) * 4) != keepKeyRuns) ++x;
      if (x > x0) {
        AddRect(batch, RunRect{x0, y, x, y + 1});
        if (batch.rects.size() >= maxPerBatch) {
          emit(batch);
          batch.rects.clear();
          batch.bound = RunBatch{}.bound;
        }
      }
      // The loop's increment steps over the pixel that ended the run.
    }
  }
  emit(batch);
}

std::vector<RunRect> PixelScanRuns(int width, int height, uint32_t keyColour,
                                   const std::function<uint32_t(int, int)>& pixel) {
  std::vector<RunRect> out;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    do {
      while (x <= width && pixel(x, y) == keyColour) ++x;
      const int start = x;
      while (x <= width && pixel(x, y) != keyColour) ++x;
      // Past the right edge the pixel reads as invalid, so the run may reach
      // width + 1; clip it to the bitmap.
      const int end = std::min(x, width);
      if (end > start) out.push_back(RunRect{start, y, end, y + 1});
    } while (x < width);
  }
  return out;
}
