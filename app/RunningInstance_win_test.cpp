// Test helper: stands for a running panel. It owns a hidden "PCLockClass"
// window, waits for another process to show a message box, writes the box's
// text to the file named by its argument and closes the box.
// Exit code 0 when a box was answered, 1 when none came.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kMessageTextId = 182;

struct Found {
  HWND box = nullptr;
  std::string text;
};

BOOL CALLBACK FindMessageBox(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (pid == GetCurrentProcessId() || !IsWindowVisible(window) || std::string(cls) != "#32770")
    return TRUE;
  char text[1024] = {};
  if (GetDlgItemTextA(window, kMessageTextId, text, sizeof text) == 0) return TRUE;
  found->box = window;
  found->text = text;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PCLockClass";
  RegisterClassA(&wc);
  HWND marker = CreateWindowA("PCLockClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              wc.hInstance, nullptr);
  if (!marker) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  for (int waited = 0; waited < 30000; waited += 100) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Found found;
    EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&found));
    if (found.box) {
      Sleep(500);  // let it paint before it goes
      if (FILE* f = std::fopen(argv[1], "wb")) {
        std::fwrite(found.text.data(), 1, found.text.size(), f);
        std::fclose(f);
      }
      PostMessageA(found.box, WM_CLOSE, 0, 0);
      DestroyWindow(marker);
      return 0;
    }
    Sleep(100);
  }
  DestroyWindow(marker);
  return 1;
}
