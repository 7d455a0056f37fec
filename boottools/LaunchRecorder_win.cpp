// launch_recorder.exe: a stand-in for the programs the autorun job starts
// (a drive's setup program, the application registered for a document
// type, a browser). Each start appends one line to the log
// (TESSEL_LAUNCH_LOG, or C:\launched.txt):
//
//   <milliseconds since 1970, UTC> TAB <command line> TAB <current folder>
//
// so that a test sees what was started, with which command line, in which
// folder and when: the time is the process's creation, so that two starts
// compare without the spread of the system's process start-up. It shows no
// window and ends at once.
#include <windows.h>

#include <algorithm>
#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
    GetSystemTimeAsFileTime(&created);
  const unsigned long long ticks =
      (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  const unsigned long long unixMs = (ticks - 116444736000000000ull) / 10000;

  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  char log[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("TESSEL_LAUNCH_LOG", log, sizeof log) || !log[0])
    lstrcpyA(log, "C:\\launched.txt");

  char line[4096];
  const int n =
      std::snprintf(line, sizeof line, "%llu\t%s\t%s\r\n", unixMs, GetCommandLineA(), folder);
  if (n <= 0) return 1;
  HANDLE f = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(std::min<int>(n, sizeof line - 1));
  const BOOL ok = WriteFile(f, line, size, &written, nullptr);
  CloseHandle(f);
  return ok ? 0 : 1;
}
