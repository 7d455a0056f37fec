// RodoVezEvod.dll: the low-level keyboard hook of the PC lock. The hook runs
// on the thread that called DisableTaskKeys (the program's GUI thread, which
// pumps messages all through a lock).
#include <windows.h>

#include "components/keyhook/KeyFilter.h"
#include "lock/KeyHookImport_win.h"

namespace {

HMODULE g_module = nullptr;
HHOOK g_hook = nullptr;
keyhook::CKeyFilter g_filter;

constexpr int kAskPasswordCommand = 3030;

LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
    switch (g_filter.OnKey({k->vkCode, down, (k->flags & LLKHF_ALTDOWN) != 0})) {
      case keyhook::KeyVerdict::Pass:
        break;
      case keyhook::KeyVerdict::AskPassword:
        if (HWND lock = FindWindowA("PCLockClass", "PCLockClassWnd"))
          PostMessageA(lock, WM_COMMAND, kAskPasswordCommand, 0);
        return 1;
      case keyhook::KeyVerdict::Swallow:
        return 1;
    }
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

extern "C" __declspec(dllexport) int DisableTaskKeys(int block, int chord) {
  if (!block) {
    g_filter.Set(false, false);
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    return 1;
  }
  if (!g_hook) g_hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, g_module, 0);
  g_filter.Set(g_hook != nullptr, chord != 0);
  return g_hook ? 1 : 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
