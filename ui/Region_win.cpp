#include "ui/Region_win.h"

#include <cstring>
#include <vector>

#include "base/WinHandles_win.h"
#include "ui/RegionRuns.h"

bool BitmapSize(HBITMAP bitmap, int& width, int& height) {
  BITMAP bm{};
  if (!bitmap || !GetObjectA(bitmap, sizeof(bm), &bm)) return false;
  width = bm.bmWidth;
  height = bm.bmHeight;
  return true;
}

namespace {

HRGN RegionFromBatch(const RunBatch& batch) {
  std::vector<uint8_t> buf(sizeof(RGNDATAHEADER) + batch.rects.size() * sizeof(RECT));
  RGNDATAHEADER hdr{};
  hdr.dwSize = sizeof(RGNDATAHEADER);
  hdr.iType = RDH_RECTANGLES;
  hdr.nCount = DWORD(batch.rects.size());
  hdr.nRgnSize = 0;
  SetRect(&hdr.rcBound, batch.bound.left, batch.bound.top, batch.bound.right, batch.bound.bottom);
  std::memcpy(buf.data(), &hdr, sizeof(hdr));
  for (size_t i = 0; i < batch.rects.size(); ++i) {
    const RunRect& r = batch.rects[i];
    RECT rc{r.left, r.top, r.right, r.bottom};
    std::memcpy(buf.data() + sizeof(hdr) + i * sizeof(RECT), &rc, sizeof(rc));
  }
  return ExtCreateRegion(nullptr, DWORD(buf.size()), reinterpret_cast<RGNDATA*>(buf.data()));
}

// Combines `part` into `result` (which takes it over when still empty).
void OrInto(HRGN& result, HRGN part) {
  if (!part) return;
  if (!result) {
    result = part;
    return;
  }
  CombineRgn(result, result, part, RGN_OR);
  DeleteObject(part);
}

}  // namespace

HRGN MakeRegionFromBitmap(HBITMAP bitmap, COLORREF keyColour, bool keepKeyRuns) {
  int w = 0, h = 0;
  if (!BitmapSize(bitmap, w, h) || w <= 0 || h <= 0) return nullptr;

  HDC screen = GetDC(nullptr);
  HDC src = CreateCompatibleDC(screen);
  HDC dst = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!src || !dst) {
    if (src) DeleteDC(src);
    if (dst) DeleteDC(dst);
    return nullptr;
  }

  // A 32-bit top-down copy, read directly in memory.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  CGdiObject<HBITMAP> copy(CreateDIBSection(dst, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  HRGN result = nullptr;
  if (copy.Valid() && bits) {
    HGDIOBJ oldSrc = SelectObject(src, bitmap);
    HGDIOBJ oldDst = SelectObject(dst, copy.Get());
    BitBlt(dst, 0, 0, w, h, src, 0, 0, SRCCOPY);
    GdiFlush();
    BITMAP bm{};
    GetObjectA(copy.Get(), sizeof(bm), &bm);
    const size_t stride = (size_t(bm.bmWidthBytes) + 3) & ~size_t(3);
    ScanKeyRuns(static_cast<const uint8_t*>(bits), w, h, stride, keyColour, keepKeyRuns,
                kMaxRunsPerBatch, [&](const RunBatch& batch) {
                  if (!batch.rects.empty()) OrInto(result, RegionFromBatch(batch));
                });
    SelectObject(dst, oldDst);
    SelectObject(src, oldSrc);
    if (keepKeyRuns && !result) result = CreateRectRgn(0, 0, 0, 0);
    if (!keepKeyRuns) {
      HRGN whole = CreateRectRgn(0, 0, w, h);
      if (!whole) {
        if (result) DeleteObject(result);
        result = nullptr;
      } else if (!result) {
        result = whole;
      } else {
        CombineRgn(result, result, whole, RGN_XOR);
        DeleteObject(whole);
      }
    }
  }
  DeleteDC(dst);
  DeleteDC(src);
  return result;
}

HRGN MakeRegionByPixelScan(HBITMAP bitmap, COLORREF keyColour) {
  int w = 0, h = 0;
  if (!BitmapSize(bitmap, w, h)) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  HGDIOBJ old = SelectObject(dc, bitmap);
  const std::vector<RunRect> runs =
      PixelScanRuns(w, h, keyColour, [&](int x, int y) { return uint32_t(GetPixel(dc, x, y)); });
  SelectObject(dc, old);
  DeleteDC(dc);
  HRGN result = CreateRectRgn(0, 0, 0, 0);
  for (const RunRect& r : runs) {
    HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    if (part) {
      CombineRgn(result, result, part, RGN_OR);
      DeleteObject(part);
    }
  }
  return result;
}
