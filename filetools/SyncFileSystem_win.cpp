#include "filetools/SyncFileSystem_win.h"

#include <windows.h>

namespace {

std::wstring Wide(const std::string& text, UINT codePage) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& text, UINT codePage) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

int64_t Time(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

}  // namespace

std::wstring WideFromUtf8(const std::string& text) {
  return Wide(text, CP_UTF8);
}
std::string Utf8FromWide(const std::wstring& text) {
  return Narrow(text, CP_UTF8);
}
std::string Utf8FromAnsi(const std::string& text) {
  return Narrow(Wide(text, CP_ACP), CP_UTF8);
}
std::string AnsiFromUtf8(const std::string& text) {
  return Narrow(Wide(text, CP_UTF8), CP_ACP);
}

std::vector<ISyncFileSystem::Entry> CWinSyncFileSystem::List(const std::string& folder) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((WideFromUtf8(folder) + L"*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({Utf8FromWide(name), (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       Time(fd.ftLastWriteTime)});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return entries;
}

bool CWinSyncFileSystem::LastWriteTime(const std::string& path, int64_t& time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  time = Time(data.ftLastWriteTime);
  return true;
}

// The system's own case mapping, as its file names compare.
std::string CWinSyncFileSystem::FoldCase(const std::string& path) const {
  std::wstring w = WideFromUtf8(path);
  if (!w.empty()) CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
  return Utf8FromWide(w);
}

void CWinSyncFileSystem::CreateFolder(const std::string& path) {
  CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr);
}

void CWinSyncFileSystem::SetNormalAttributes(const std::string& path) {
  SetFileAttributesW(WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

uint32_t CWinSyncFileSystem::CopyFileOver(const std::string& from, const std::string& to) {
  if (CopyFileW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), FALSE)) return 0;
  const DWORD error = GetLastError();
  return error ? error : ERROR_WRITE_FAULT;
}

bool VolumeKeepsCoarseTimes(const std::string& folder) {
  wchar_t root[MAX_PATH] = {};
  if (!GetVolumePathNameW(WideFromUtf8(folder).c_str(), root, MAX_PATH)) return false;
  wchar_t fsName[32] = {};
  if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fsName, 32)) return false;
  return std::wstring(fsName) == L"FAT" || std::wstring(fsName) == L"FAT32";
}
