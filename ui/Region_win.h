// Window shapes from skin bitmaps (Windows side of RegionRuns.h).
#pragma once

#include <windows.h>

// A new region of the pixels of `bitmap` that are not of `keyColour`
// (0x00BBGGRR, with the tolerance of KeyRanges), or with `keepKeyRuns` the
// region of the stretches that are not key-coloured without the final XOR
// with the bitmap's rectangle. nullptr without a bitmap or on failure. The
// caller owns the region (until it gives it to a window).
HRGN MakeRegionFromBitmap(HBITMAP bitmap, COLORREF keyColour, bool keepKeyRuns);

// The region of the two notice windows: pixels read one by one through a
// device context, cut out only where they equal `keyColour` exactly.
HRGN MakeRegionByPixelScan(HBITMAP bitmap, COLORREF keyColour);

// The bitmap's size; false when it cannot be read.
bool BitmapSize(HBITMAP bitmap, int& width, int& height);
