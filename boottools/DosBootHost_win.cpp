#include "boottools/DosBootHost_win.h"

#include <windows.h>

#include "device/Explorer_win.h"

bool CWinDosBootHost::ReadVolumeInfo(char letter, std::string* label, uint32_t* serial) {
  const char root[4] = {letter, ':', '\\', 0};
  char name[16] = {};  // up to 15 characters
  DWORD number = 0;
  if (!GetVolumeInformationA(root, name, sizeof name, &number, nullptr, nullptr, nullptr, 0))
    return false;
  *label = name;
  *serial = number;
  return true;
}

bool CWinDosBootHost::CopyFileTo(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

uint32_t CWinDosBootHost::LocalFatTime() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return dosboot::FatTimestamp(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

void CWinDosBootHost::CloseDriveExplorerWindows() {
  EnumWindows(::CloseDriveExplorerWindows, 0);
}

void CWinDosBootHost::WaitCursor(bool on) {
  SetCursor(LoadCursorA(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void CWinDosBootHost::ShowPlainMessage(const char* text) {
  MessageBoxA(nullptr, text, "", MB_OK);
}
