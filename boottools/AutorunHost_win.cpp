#include "boottools/AutorunHost_win.h"

#include <windows.h>

#include <vector>

bool CWinAutorunHost::PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CWinAutorunHost::ReadFilePrefix(const std::string& path, size_t max,
                                     std::vector<uint8_t>* data) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  data->assign(max, 0);
  DWORD got = 0;
  if (!ReadFile(f, data->data(), static_cast<DWORD>(max), &got, nullptr)) got = 0;
  CloseHandle(f);
  data->resize(got);
  return true;
}

bool CWinAutorunHost::ClassesRootDefault(const std::string& key, std::string* value) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  char buf[256] = {};
  DWORD size = 255;
  DWORD type = 0;
  if (RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
      ERROR_SUCCESS)
    buf[0] = 0;
  RegCloseKey(k);
  *value = buf;
  return true;
}

std::string CWinAutorunHost::CurrentDirectory() {
  char dir[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
  return n && n < sizeof dir ? std::string(dir, n) : std::string();
}

bool CWinAutorunHost::StartProcess(const std::string& commandLine, const std::string& folder) {
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

int LaunchTarget(bool isWebAddress, const std::string& target) {
  CWinAutorunHost host;
  return autorun::CAutorunRunner(host).LaunchTarget(isWebAddress, target);
}

void RunCommandLine(const std::string& commandLine, const std::string& folder) {
  CWinAutorunHost host;
  autorun::CAutorunRunner(host).RunCommandLine(commandLine, folder);
}
