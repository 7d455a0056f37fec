// The system's session end: the shutdown privilege and ExitWindowsEx, and
// ExitProcess.
#include <windows.h>

#include "lock/SessionEnd.h"

namespace {

// Shutting down needs SeShutdownPrivilege on the NT family; failures are
// ignored (ExitWindowsEx then refuses on its own).
void EnableShutdownPrivilege() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) return;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

class CSystemSessionEnd : public ISessionEnd {
 public:
  void PowerDown() override {
    EnableShutdownPrivilege();
    ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0);
  }
  void EndProcess(unsigned exitCode) override { ExitProcess(exitCode); }
};

CSystemSessionEnd g_system;
ISessionEnd* g_installed = nullptr;

}  // namespace

ISessionEnd& SessionEnd() {
  return g_installed ? *g_installed : g_system;
}

void SetSessionEnd(ISessionEnd* end) {
  g_installed = end;
}

void PowerDown() {
  SessionEnd().PowerDown();
}
