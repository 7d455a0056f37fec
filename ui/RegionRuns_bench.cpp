// How long the region of a skin takes to compute: a dialog skin with rounded
// corners (the common case, a few hundred runs) and a checkerboard of the
// synchronisation list's size (the worst case, 90000 runs in 30 batches).
#include <benchmark/benchmark.h>

#include <vector>

#include "ui/RegionRuns.h"

namespace {

std::vector<uint8_t> Image(int w, int h, bool checkerboard) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0x40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int cx = x < 16 ? 16 - x : x >= w - 16 ? x - (w - 17) : 0;
      const int cy = y < 16 ? 16 - y : y >= h - 16 ? y - (h - 17) : 0;
      const bool key = checkerboard ? ((x + y) & 1) : cx * cx + cy * cy > 256;
      if (key) {
        uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = 0, p[1] = 255, p[2] = 0;
      }
    }
  return px;
}

void Scan(benchmark::State& state, int w, int h, bool checkerboard) {
  const std::vector<uint8_t> px = Image(w, h, checkerboard);
  size_t rects = 0;
  for (auto _ : state) {
    rects = 0;
    ScanKeyRuns(px.data(), w, h, size_t(w) * 4, 0x00FF00, false, kMaxRunsPerBatch,
                [&](const RunBatch& b) { rects += b.rects.size(); });
    benchmark::DoNotOptimize(rects);
  }
  state.counters["runs"] = double(rects);
}

void BM_DialogSkin360x300(benchmark::State& s) {
  Scan(s, 360, 300, false);
}
void BM_Checkerboard600x300(benchmark::State& s) {
  Scan(s, 600, 300, true);
}
BENCHMARK(BM_DialogSkin360x300);
BENCHMARK(BM_Checkerboard600x300);

}  // namespace

BENCHMARK_MAIN();
