// Flicker-free painting: the controls draw into a memory bitmap of the client
// rectangle, which is then copied to the screen in one blit.
#pragma once

#include <windows.h>

// Calls paint(memoryDc) for rc (client coordinates from 0,0) and copies the
// result onto dc.
template <typename PaintFn>
void PaintBuffered(HDC dc, const RECT& rc, PaintFn paint) {
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  paint(mem);
  BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}
