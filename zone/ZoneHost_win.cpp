#include "zone/ZoneHost_win.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>

#include "ui/LoadText.h"

namespace {

constexpr unsigned kProgramFileString = 200;  // "Tessel.exe"; "EMPTY" for none

// Releases a COM interface on every way out.
template <typename T>
struct CComRelease {
  T* p = nullptr;
  ~CComRelease() {
    if (p) p->Release();
  }
};

}  // namespace

std::string CWinZoneHost::Text(int number) {
  return LoadText(number);
}

std::string CWinZoneHost::ProgramPath() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

bool CWinZoneHost::SaveShellLink(const std::string& linkPath, const std::string& target,
                                 const std::string& arguments) {
  // COM for this call only, as the login needs it nowhere else.
  const HRESULT init = CoInitialize(nullptr);
  bool saved = false;
  {
    CComRelease<IShellLinkA> link;
    CComRelease<IPersistFile> file;
    wchar_t wide[MAX_PATH + 1] = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link.p))) &&
        SUCCEEDED(link.p->SetPath(target.c_str())) &&
        SUCCEEDED(link.p->SetArguments(arguments.c_str())) &&
        SUCCEEDED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p))) &&
        MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, MAX_PATH) > 0)
      saved = SUCCEEDED(file.p->Save(wide, TRUE));
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return saved;
}

bool CWinZoneHost::PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string CWinZoneHost::CurrentDirectory() {
  char dir[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
  return n > 0 && n < sizeof dir ? std::string(dir, n) : std::string();
}

void CWinZoneHost::LeaveDrive() {
  char windows[MAX_PATH] = {};
  if (GetWindowsDirectoryA(windows, sizeof windows) > 0) SetCurrentDirectoryA(windows);
}

std::string CWinZoneHost::VolumeLabel(char letter) {
  char root[4];
  std::snprintf(root, sizeof root, "%c:\\", letter);
  char label[71] = {};
  if (!GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
    return std::string();
  return label;
}

bool CWinZoneHost::CopyProgramToDrive(char letter) {
  std::string name;
  if (!LoadProgramString(kProgramFileString, name) || name == "EMPTY") return false;
  char appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData))) return false;
  char source[2 * MAX_PATH], target[MAX_PATH];
  std::snprintf(source, sizeof source, "%s\\Tessel\\%s", appData, name.c_str());
  std::snprintf(target, sizeof target, "%c:\\%s", letter, name.c_str());
  if (!PathExists(source)) return false;
  SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
  return CopyFileA(source, target, FALSE) != FALSE;
}
