// CPU time of the lock window while locked: a lock over an emulated drive
// that stays unplugged (so every 100 ms tick runs the full drive discovery),
// painting the scrolling text full screen through its off-screen bitmap.
// Prints the process's CPU time per second of lock as a share of one core.
// Run by scripts/bench-lock.sh at each screen size.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/LockSettingsStore_win.h"
#include "device/DeviceChannel.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"
#include "lock/LockWnd.h"

namespace {

double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto s = [](FILETIME f) {
    return (double(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7;
  };
  return s(kernel) + s(user);
}

void RunFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  // "paint-only": the poll finds nothing at once (no access mode), so the
  // figure is the painting alone.
  const bool paintOnly = argc > 2 && std::string(argv[2]) == "paint-only";
  const std::string dir = (std::filesystem::current_path() / "lock-bench-drive").string();
  std::filesystem::remove_all(dir);
  emu::CreateOptions o;
  o.sizeBytes = 16ull << 20;
  o.plugged = false;
  std::string error;
  if (!emu::CEmuDrive::Create(dir, o, &error)) {
    std::fprintf(stderr, "emulated drive: %s\n", error.c_str());
    return 1;
  }
  auto channel = OpenEmulatorChannel(dir);
  SetDeviceChannel(channel.get());
  theDisk.accessMode = paintOnly ? AccessNone : theDisk.DetectAccessMode();
  InstallLockSettingsStore();
  theDisk.LockTime = 7;
  theDisk.LockText = "Back soon - the PC is locked";
  theDisk.lockActive = 1;

  CLockWnd lock;
  if (!lock.Create()) return 1;
  lock.Post(WM_COMMAND, ID_LOCK_START);
  RunFor(1000);  // settle: the first paints, the font
  const double cpu0 = CpuSeconds();
  const DWORD t0 = GetTickCount();
  RunFor(DWORD(seconds) * 1000);
  const double wall = (GetTickCount() - t0) / 1000.0;
  const double cpu = CpuSeconds() - cpu0;
  std::printf("%sscreen %dx%d: %.1f s locked, CPU %.3f s = %.2f %% of one core\n",
              paintOnly ? "paint only, " : "", GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN), wall, cpu, 100.0 * cpu / wall);
  lock.Post(WM_COMMAND, ID_LOCK_EXPIRED);
  RunFor(200);
  SetDeviceChannel(nullptr);
  channel.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
