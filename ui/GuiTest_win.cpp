#include "ui/GuiTest_win.h"

#include <cstdlib>

namespace {

struct Driver {
  std::function<HWND()> find;
  std::function<void(HWND)> script;
  bool ran = false;
  DWORD start = 0;
  UINT timeout = 0;
};
Driver* g_driver = nullptr;

void CALLBACK DriverTick(HWND, UINT, UINT_PTR, DWORD) {
  Driver* d = g_driver;
  if (!d) return;
  HWND target = d->find();
  if (!d->ran && target && IsWindowVisible(target)) {
    d->ran = true;
    d->script(target);
    return;
  }
  if (GetTickCount() - d->start > d->timeout && target) PostMessageA(target, WM_CLOSE, 0, 0);
}

}  // namespace

INT_PTR DriveModal(const std::function<INT_PTR()>& runModal, const std::function<HWND()>& find,
                   const std::function<void(HWND)>& script, UINT timeoutMs) {
  Driver d{find, script, false, GetTickCount(), timeoutMs};
  Driver* outer = g_driver;
  g_driver = &d;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &DriverTick);
  const INT_PTR r = runModal();
  KillTimer(nullptr, timer);
  g_driver = outer;
  return r;
}

void PumpFor(UINT ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(5);
  }
}

void Screenshot(const std::string& name) {
  // Let pending paints reach the X server first.
  PumpFor(300);
  const char* dir = std::getenv("TESSEL_SCREENSHOT_DIR");
  const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + name + ".png";
  // Wine starts host programs given by their Unix path (as Z:\...); the
  // host's ImageMagick takes the picture of the X screen.
  DeleteFileA(("Z:" + path).c_str());
  std::string args = "import -window root \"" + path + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (CreateProcessA("Z:\\usr\\bin\\import", args.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The handle of a host process does not tell when it ends: wait for the
    // picture to be written completely instead.
    const std::string dosPath = "Z:" + path;
    LONGLONG last = -1;
    for (int i = 0; i < 300; ++i) {
      PumpFor(50);
      WIN32_FILE_ATTRIBUTE_DATA fa{};
      if (!GetFileAttributesExA(dosPath.c_str(), GetFileExInfoStandard, &fa)) continue;
      const LONGLONG size = (LONGLONG(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
      if (size > 0 && size == last) break;
      last = size;
    }
  }
}

HWND VisibleWindowWith(int id) {
  struct Search {
    int id;
    HWND found = nullptr;
  } search{id};
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(h) && GetDlgItem(h, s->id)) {
          s->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void ClickAt(HWND hwnd, int x, int y) {
  const LPARAM at = MAKELPARAM(x, y);
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(hwnd, WM_LBUTTONUP, 0, at);
}

CPixels CaptureClient(HWND hwnd) {
  CPixels out;
  RECT rc;
  GetClientRect(hwnd, &rc);
  out.width = rc.right;
  out.height = rc.bottom;
  if (out.width <= 0 || out.height <= 0) return out;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = out.width;
  bi.bmiHeader.biHeight = -out.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = GetDC(hwnd);
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, out.width, out.height, dc, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  out.px.resize(size_t(out.width) * size_t(out.height));
  for (size_t i = 0; i < out.px.size(); ++i) {
    const uint32_t v = p[i];  // memory order blue, green, red
    out.px[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(hwnd, dc);
  return out;
}
