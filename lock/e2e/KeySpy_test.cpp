// A low-level keyboard hook of another process, installed before the lock's:
// hooks are called newest first, so a key the lock's hook swallows never
// reaches this one. Writes the virtual-key code of every key press it sees,
// one per line, to the file named by its argument, and creates "<file>.ready"
// once its hook is in. Runs until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
FILE* g_out = nullptr;

LRESULT CALLBACK Spy(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
    std::fprintf(g_out, "%lu\n", reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam)->vkCode);
    std::fflush(g_out);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_out = std::fopen(argv[1], "w");
  if (!g_out) return 1;
  if (!SetWindowsHookExA(WH_KEYBOARD_LL, Spy, GetModuleHandleA(nullptr), 0)) return 1;
  if (FILE* ready = std::fopen((std::string(argv[1]) + ".ready").c_str(), "w")) std::fclose(ready);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
